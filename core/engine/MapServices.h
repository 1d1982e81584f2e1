#pragma once

// What the engine holds of the calculated-map pipeline (maps/): the map
// handlers of an operation's resources, the map of a result and the tasks
// of one element in a map job. The engine only declares these types; it
// holds them through std::shared_ptr, whose deleter is fixed where the map
// library makes them, so the engine frees them without linking that library.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

class AtomMap;
class MapTransferHandler;
class MapSumHandler;
class ImplicitBHandler;
class CorrelationHandler;
class ElectricFielder;

class BondSequence;
class QuickSegment;
class ElementSegment;
struct SegmentPosList;
struct SegmentAddition;

template <class In, class Out>
class Task;
template <class In, class Out>
class FailableTask;

// The tasks of one element in a map job: "grab positions for" of the bond
// sequence handler, then the four that MapTransferHandler::extract adds.
struct GetEle
{
	Task<BondSequence *, std::vector<glm::vec3> *> *positions = nullptr;
	FailableTask<void *, ElementSegment *> *grab = nullptr;
	Task<SegmentPosList, QuickSegment *> *put = nullptr;
	Task<SegmentAddition, SegmentAddition> *sum = nullptr;
	Task<SegmentAddition, void *> *release = nullptr;
};
