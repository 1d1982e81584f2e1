#pragma once

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/engine/ExpectantPhore.h"
#include "core/engine/SimplePhore.h"
#include "core/engine/TaskMemory.h"
#include "core/engine/ThreadWorker.h"

class BaseTask;

// A pause in a busy wait, without a system call.
inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#else
	std::this_thread::yield();
#endif
}

// Takes a lock that is held only for a few instructions at a time: a short
// spin spares the sleep, and the system call to wake from it, that a thread
// would otherwise pay whenever it meets another at the lock.
inline std::unique_lock<std::mutex> brief_lock(std::mutex &m)
{
	std::unique_lock<std::mutex> lock(m, std::try_to_lock);
	for (int i = 0; i < 200 && !lock.owns_lock(); i++)
	{
		cpu_relax();
		lock.try_lock();
	}
	if (!lock.owns_lock())
	{
		lock.lock();
	}
	return lock;
}

// Base of whatever owns pools; the pool templates are nested in it.
class Handler
{
public:
	virtual ~Handler() = default;

	// A queue of pointers guarded by its semaphore, optionally with worker
	// threads that take from it. Any thread; `queue` is touched only under
	// the semaphore's mutex. The pool never frees its elements; it deletes
	// its threads and workers in `cleanup`.
	//
	// The semaphore's ready count never falls below the queue's length, so a
	// blocking take that passes its wait finds an element unless the pool is
	// finishing.
	template <class T, class Phore>
	class CustomPool
	{
	public:
		CustomPool() = default;
		CustomPool(const CustomPool &) = delete;
		CustomPool &operator=(const CustomPool &) = delete;

		virtual ~CustomPool()
		{
			// Workers still running would outlive the queue they take from.
			if (!threads.empty())
			{
				finish();
			}
		}

		// Drops every queued element without freeing it.
		virtual void clearQueue()
		{
			std::lock_guard<std::mutex> lock(phore.mutex);
			dropQueued();
		}

		// Run after a worker has finished with an element.
		virtual void notifyFinishedObject(T &) {}

		// The caller holds the mutex.
		virtual void pluckFromQueue(T &t)
		{
			if (!queue.empty())
			{
				t = queue.front();
				queue.pop_front();
			}
		}

		// The caller holds the mutex.
		virtual void insertIntoQueue(T &t)
		{
			queue.push_back(t);
		}

		void pushObject(T t)
		{
			std::unique_lock<std::mutex> lock = brief_lock(phore.mutex);
			insertIntoQueue(t);
			phore.signal_one();
		}

		// Blocks until an element is handed in; null once the pool finishes.
		void acquireObject(T &t)
		{
			t = nullptr;
			// A short spin while nothing is queued spares a sleep and the
			// wake-up that would follow it within microseconds.
			for (int i = 0; i < spinBeforeSleep && phore.readyCount.load(std::memory_order_relaxed) == 0; i++)
			{
				cpu_relax();
			}
			// Waiting and taking under one lock, so that a non-blocking take
			// cannot empty the queue between the two.
			std::unique_lock<std::mutex> lock(phore.mutex);
			phore.waitLocked(lock);
			pluckFromQueue(t);

			if (finishing)
			{
				phore.signal_one();
			}
		}

		// Takes an element if one is queued and the pool is not locked.
		void acquireObjectIfAvailable(T &t)
		{
			t = nullptr;
			std::unique_lock<std::mutex> lock(phore.mutex, std::try_to_lock);
			if (lock.owns_lock())
			{
				pluckFromQueue(t);
				// Counted like a blocking take, so the count keeps matching
				// the queue.
				if (t != nullptr)
				{
					phore.readyCount--;
				}
			}

			if (finishing)
			{
				if (!lock.owns_lock())
				{
					lock.lock();
				}
				phore.signal_one();
			}
		}

		void addWorker(ThreadWorker *worker, std::thread *thread)
		{
			workers.push_back(worker);
			threads.push_back(thread);
		}

		// Drops the queue, wakes the workers one after another until each has
		// ended, joins them and cleans up. Workers still running a task finish
		// it, and whatever they queue is taken before the last one ends.
		virtual void finish()
		{
			clearQueue();
			{
				std::lock_guard<std::mutex> lock(phore.mutex);
				finishing = true;
			}
			{
				std::lock_guard<std::mutex> lock(phore.mutex);
				phore.signal_one();
			}
			for (std::thread *thread : threads)
			{
				if (thread->joinable())
				{
					thread->join();
				}
			}
			cleanup();
		}

		// Call only once every thread has been joined.
		void cleanup()
		{
			for (std::thread *thread : threads)
			{
				delete thread;
			}
			for (ThreadWorker *worker : workers)
			{
				delete worker;
			}
			threads.clear();
			workers.clear();
			std::lock_guard<std::mutex> lock(phore.mutex);
			queue.clear();
			finishing = false;
			phore.readyCount = 0;
		}

		std::atomic<bool> finishing{false};
		std::list<T, TaskAllocator<T>> queue;
		std::vector<std::thread *> threads;
		int spinBeforeSleep = 0;
		std::vector<ThreadWorker *> workers;
		Phore phore;

	protected:
		// The caller holds the mutex.
		void dropQueued()
		{
			phore.readyCount -= static_cast<int>(queue.size());
			if (phore.readyCount.load() < 0)
			{
				phore.readyCount = 0;
			}
			queue.clear();
		}
	};

	template <class T>
	class Pool : public CustomPool<T, SimplePhore>
	{
	};

	// A pool of results that takers collect until nothing more is expected.
	template <class T>
	class ExpectantPool : public CustomPool<T, ExpectantPhore>
	{
	public:
		void clearQueue() override
		{
			{
				std::lock_guard<std::mutex> lock(this->phore.mutex);
				this->dropQueued();
			}
			std::lock_guard<std::mutex> lock(this->phore.mutex);
			this->phore.expectedCount--;
			this->phore.wakeTakers();
		}

		// Hands in one expected element: queued, counted and the expectation
		// retired under one lock. A busy task worker may put the wake-up off
		// (see DeferredWakes).
		void arrive(T t)
		{
			std::unique_lock<std::mutex> lock = brief_lock(this->phore.mutex);
			this->insertIntoQueue(t);
			this->phore.readyCount++;
			this->phore.expectedCount--;
			this->phore.wakeForArrival(this->queue.size());
		}

		// Blocks while nothing is queued and something is still expected;
		// null exactly when nothing is queued and nothing expected.
		void acquireObjectOrNull(T &t)
		{
			t = nullptr;
			std::unique_lock<std::mutex> lock(this->phore.mutex);
			this->phore.waitLocked(lock);
			this->pluckFromQueue(t);
		}
	};

	// The executor's queue of ready tasks, highest priority first, and the
	// lanes of its workers. Tasks handed in from outside the workers wait in
	// `queue`; while workers run, a hand-in only links the task into an
	// intake, without the lock, and the next worker to take from `queue`
	// moves the whole intake in. What a worker's run releases waits in that
	// worker's own lane,
	// where it is taken by the worker itself or, when another worker has
	// nothing better to do, stolen. A worker takes the best of its own lane
	// and of `queue` by priority, so chains under way still finish before
	// new heads start, and each worker mostly touches only its own lane.
	class TaskPool : public Pool<BaseTask *>
	{
	public:
		TaskPool() = default;
		~TaskPool() override;

		// How long a follower waits in its worker's lane before an idle
		// worker may take it.
		std::chrono::nanoseconds stealDelay{2000};
		// The pause between looks from which a spinning worker also yields.
		int yieldFrom = 64;

		// Among equal priorities the task queued last stands first.
		void insertIntoQueue(BaseTask *&task) override;
		void pluckFromQueue(BaseTask *&task) override;

		// Drops the queued tasks of `queue` and of every lane. They are
		// freed, with the followers only they would have released, once no
		// worker runs: at finish or when the pool goes.
		void clearQueue() override;

		// As the pool's finish, waking every sleeping worker at once; the
		// lanes go with the workers, and every task still queued is freed
		// with the followers only it would have released.
		void finish() override;

		// Queued tasks whose signals have reached their needed count.
		int number_ready();

		// Queues a task again for the worker that just ran it, without
		// waking another: a sleeping worker woken for a retry would only
		// fail it too.
		void requeue(BaseTask *task);

		// Queues a task from outside the workers. Wakes a sleeping worker
		// only if the workers awake and idle are too few to take it.
		void handIn(BaseTask *task);

		// A new lane for a worker about to start, or -1 when there are
		// already as many lanes as the pool keeps (that worker then uses
		// `queue` alone). Called on the preparing thread.
		int openLane();

		// Queues a task released on the worker of `lane` into that lane,
		// waking a sleeping worker if one could take it.
		void pushToLane(int lane, BaseTask *task);

		// Whether `priority` is at least the best waiting for the worker of
		// `lane` in its own lane and in `queue`: its follower may then run at
		// once, without being queued.
		bool mayRunNext(int lane, int priority) const;

		// The next task for the worker of `lane`; waits while there is none,
		// and answers null once the pool finishes and nothing is left.
		BaseTask *take(int lane);

	private:
		struct alignas(64) Lane
		{
			std::mutex mutex;
			// Ordered by priority, the task to take next at the back.
			std::vector<BaseTask *> tasks;
			std::atomic<int> size{0};
			std::atomic<int> top{INT_MIN};
			// Counts the tasks taken, so that a thief can tell whether the
			// owner has moved on since it last looked.
			std::atomic<unsigned> taken{0};

			void insert(BaseTask *task);
			BaseTask *popBack();
			void clear();
		};

		static constexpr int maxLanes = 256;
		static constexpr int maxBatch = 16;

		Lane *lane(int i) const
		{
			return (i >= 0 && i < _laneCount.load(std::memory_order_acquire))
			       ? _lanes[i].load(std::memory_order_acquire) : nullptr;
		}

		// Claims up to `most` of the unclaimed tasks of `queue`, never more
		// than an even share among the lanes; answers how many.
		int claim(int most);
		// Takes the next task of `queue` and, for a worker with a lane, moves
		// its share of the tasks behind it into that lane (setting `more`).
		BaseTask *takeShared(Lane *own, bool &more);
		// Moves the intake into `queue` in the order it was handed in; the
		// caller holds the mutex.
		void drainIntake();
		bool intakeBusy() const { return _intakeCount.load() > 0; }
		// A lane task that a thief has seen waiting, and since when.
		struct Sighting
		{
			int lane = -1;
			unsigned taken = 0;
			std::chrono::steady_clock::time_point since;
		};

		// The lane other than `self` with the best task above `above`, if
		// that lane's owner has taken nothing from it for `stealDelay`: an
		// owner about to take its own follower keeps it in its cache, and a
		// trivial task is cheaper run there than moved.
		// `more` is set when the lane keeps tasks after the theft.
		BaseTask *steal(int self, int above, Sighting &seen, bool &more);
		bool anyLaneBusy() const;
		// Moves every queued task into `_dropped`; the caller holds the
		// mutex.
		void dropAll();
		void freeDropped();
		void sleep();
		void wakeOne();
		// Wakes a sleeper for waiting work that no awake worker is free
		// to take.
		void wakeIfNoneLooks();
		void updateTop();

		std::unique_ptr<std::atomic<Lane *>[]> _lanes{new std::atomic<Lane *>[maxLanes]()};
		std::atomic<int> _laneCount{0};
		// The priority at the front of `queue`, INT_MIN when it is empty.
		alignas(64) std::atomic<int> _sharedTop{INT_MIN};
		// Workers asleep, and wake-ups owed to them; both change under
		// `_sleepMutex`, which only sleepers and their wakers take, so that
		// a wake-up never waits for a worker draining `queue`.
		alignas(64) std::atomic<int> _sleepers{0};
		int _wakeTokens = 0;
		std::mutex _sleepMutex;
		std::condition_variable _sleepCv;
		// Workers awake and looking for a task.
		alignas(64) std::atomic<int> _spinning{0};
		// Tasks in `queue` that no worker has claimed yet: a worker claims
		// one before it locks, so that one task does not draw every idle
		// worker to the lock.
		alignas(64) std::atomic<int> _unclaimed{0};
		// Tasks handed in and not yet moved into `queue`, newest first, and
		// their number: the one line a hand-in writes.
		alignas(64) std::atomic<BaseTask *> _intake{nullptr};
		std::atomic<int> _intakeCount{0};
		// Tasks taken off the queues unrun, to be freed once no worker
		// runs; under the mutex.
		std::vector<BaseTask *> _dropped;
	};
};
