#pragma once

// What the engine holds of the density-map pipeline. The map code gives
// these their substance; the engine only owns, deletes and forwards them.

#include <map>
#include <string>

class BaseTask;

// A calculated density map; a Result owns at most one.
class AtomMap
{
public:
	virtual ~AtomMap() = default;
};

// The map handlers held by a structure modification's resources, deleted
// after its task pool has stopped.
class MapTransferHandler
{
public:
	virtual ~MapTransferHandler() = default;
};

class MapSumHandler
{
public:
	virtual ~MapSumHandler() = default;
};

class ImplicitBHandler
{
public:
	virtual ~ImplicitBHandler() = default;
};

class CorrelationHandler
{
public:
	virtual ~CorrelationHandler() = default;
};

class ElectricFielder
{
public:
	virtual ~ElectricFielder() = default;
};

// The tasks of one element in a map job: first the "grab positions for"
// task of the bond sequence handler, then four of the map pipeline.
struct GetEle
{
	BaseTask *positions = nullptr;
	BaseTask *segment = nullptr;
	BaseTask *transfer = nullptr;
	BaseTask *addition = nullptr;
	BaseTask *release = nullptr;
};
