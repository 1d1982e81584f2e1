/*
 * Turns a list of atoms into a density map by linking a pipeline of tasks and waiting for its
 * single result. Positions are grouped by element, and each group feeds the transfer handler,
 * whose segments the sum handler joins into the map. Everything is linked before the first task is
 * queued, and the pool is finished only after the result is collected and the segments have had
 * time to return.
 */
#include "calculated_map.h"

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/Result.h"
#include "core/engine/Tasks.h"
#include "maps/AtomMap.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "maps/segment_tasks.h"

std::shared_ptr<AtomMap> calculated_map(const std::vector<Atom *> &atoms,
                                        float spacing, int threads)
{
	std::map<std::string, std::vector<glm::vec3>> positions;
	std::map<std::string, int> elements;
	for (Atom *a : atoms)
	{
		positions[a->elementSymbol()].push_back(a->initialPosition());
		elements[a->elementSymbol()]++;
	}

	MapTransferHandler transfer(elements, threads);
	transfer.setSpacing(spacing);
	transfer.supplyAtomGroup(atoms);
	transfer.setup();
	// The template segment comes from the transfer handler, which is therefore set up first.
	MapSumHandler sum(threads, transfer.templateSegment());
	sum.setup();
	Tasks tasks;
	tasks.prepare_threads(threads);
	BondCalculator calculator;

	Task<Result, void *> *result = calculator.submitResult(1);
	std::map<std::string, GetEle> chains;
	for (const auto &entry : positions)
	{
		std::vector<glm::vec3> list = entry.second;
		// The lambda holds its own copy of the list, since it runs after this loop turn has ended.
		chains[entry.first].positions = new Task<BondSequence *, std::vector<glm::vec3> *>(
		[list](BondSequence *) { return new std::vector<glm::vec3>(list); },
		"grab positions for " + entry.first);
	}
	transfer.extract(chains);
	// The result can come before the segments are handed back, and the
	// pool drops what is still queued when it finishes.
	std::atomic<int> released{0};
	for (auto &entry : chains)
	{
		auto f = entry.second.release->function;
		// The count rises only after the original function has returned. It is captured by
		// reference, so the pool must finish before this function returns.
		entry.second.release->function = [f, &released](SegmentAddition in)
		{
			void *out = f(in);
			released.fetch_add(1);
			return out;
		};
	}
	sum.grab_map(chains, result, nullptr);
	for (auto &entry : chains)
	{
		// Queued last, as a worker may take a task the moment it is added.
		tasks.addTask(entry.second.positions);
	}

	auto got = std::async(std::launch::async, [&]() { return calculator.acquireResult(); });
	if (got.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
	{
		// Throwing would hang instead: the future's destructor waits for the async thread, which
		// is still waiting for a result.
		std::abort();
	}
	Result *r = got.get();
	// What is needed is copied out before destroy() ends the result.
	std::shared_ptr<AtomMap> map = r->map;
	bool failed = r->failed;
	std::string error = r->error;
	r->destroy();

	// The wait is bounded: after five seconds the pool is finished whatever the count.
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (released.load() < (int)chains.size() && std::chrono::steady_clock::now() < until)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	tasks.taskPool.finish();
	if (failed || map == nullptr)
	{
		throw std::runtime_error("calculated map failed: " + error);
	}
	return map;
}
