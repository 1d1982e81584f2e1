#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/AtomBlock.h"
#include "core/engine/MapServices.h"
#include "core/engine/Task.h"
#include "core/engine/TaskMemory.h"

// Values that extraction and scoring tasks deliver into a result.
struct Deviation
{
	float value = 0;
};

struct ActivationEnergy
{
	float value = 0;
};

struct Correlation
{
	float value = 0;
};

// The answer to one engine job, addressed by the ticket its submitter chose.
// Assembled as the input of a "submit result" task, then held by the
// calculator; whoever acquires it owns it and calls destroy().
struct Result
{
	Result() { atomPositions.max_load_factor(1.0); }

	int ticket = 0;
	AtomPosMap atomPositions;
	std::vector<AtomWithPos> atomList;
	double deviation = 0;
	double correlation = 0;
	float highestEnergy = 0;
	// The job's calculated map; shared so that a caller may keep it.
	std::shared_ptr<AtomMap> map;
	// A task of the job failed: the other fields hold what arrived anyway.
	bool failed = false;
	std::string error;
	// Links the calculator's intake of results handed in.
	Result *arrivalNext = nullptr;

	// Made on a worker and freed on the consumer's thread, one per job.
	static void *operator new(std::size_t size) { return TaskMemory::allocate(size); }
	static void operator delete(void *p, std::size_t size) noexcept
	{
		TaskMemory::deallocate(p, size);
	}

	void transplantPositions(bool useTargets);
	void transplantColours();
	void destroy();
};

// How outputs of extraction tasks gather in the result. Producers of one
// result finish on different workers, so these stores are serialised.
template <>
struct TaskInputRule<Result, std::vector<AtomWithPos> *>
{
	static constexpr bool serialised = true;
	static void store(Result &r, std::vector<AtomWithPos> *const &list)
	{
		if (list == nullptr)
		{
			return;
		}
		r.atomList = *list;
		delete list;
	}
};

template <>
struct TaskInputRule<Result, AtomPosMap *>
{
	static constexpr bool serialised = true;
	static void store(Result &r, AtomPosMap *const &map)
	{
		if (map == nullptr)
		{
			return;
		}
		r.atomPositions = *map;
		r.atomPositions.max_load_factor(map->max_load_factor());
		delete map;
	}
};

template <>
struct TaskInputRule<Result, Deviation>
{
	static constexpr bool serialised = true;
	static void store(Result &r, const Deviation &d)
	{
		r.deviation += static_cast<double>(d.value);
	}
};

template <>
struct TaskInputRule<Result, ActivationEnergy>
{
	static constexpr bool serialised = true;
	static void store(Result &r, const ActivationEnergy &e)
	{
		if (!std::isnan(e.value) && e.value > r.highestEnergy)
		{
			r.highestEnergy = e.value;
		}
		r.deviation += static_cast<double>(e.value);
	}
};

template <>
struct TaskInputRule<Result, Correlation>
{
	static constexpr bool serialised = true;
	static void store(Result &r, const Correlation &c)
	{
		r.correlation += static_cast<double>(c.value);
	}
};

// Defined by the map library, which knows the map's type.
template <>
struct TaskInputRule<Result, AtomMap *>
{
	static constexpr bool serialised = true;
	static void store(Result &r, AtomMap *const &map);
};

// A result whose job failed somewhere is still delivered, marked failed.
template <>
struct TaskFailureRule<Result>
{
	static bool mark(Result &r, const std::string &why)
	{
		r.failed = true;
		r.error = why;
		return true;
	}
};
