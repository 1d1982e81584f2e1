#include <algorithm>

#include "core/engine/BaseTask.h"
#include "core/engine/Handler.h"
#include "core/engine/IntakeList.h"

void Handler::TaskPool::Lane::insert(BaseTask *task)
{
	// From the back past every higher priority, so that among equals the
	// task queued last is taken first.
	auto it = tasks.end();
	while (it != tasks.begin() && (*(it - 1))->priority > task->priority)
	{
		--it;
	}
	tasks.insert(it, task);
	top.store(tasks.back()->priority, std::memory_order_relaxed);
	size.store(static_cast<int>(tasks.size()));
}

BaseTask *Handler::TaskPool::Lane::popBack()
{
	if (tasks.empty())
	{
		return nullptr;
	}
	BaseTask *task = tasks.back();
	tasks.pop_back();
	taken.store(taken.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	top.store(tasks.empty() ? INT_MIN : tasks.back()->priority, std::memory_order_relaxed);
	size.store(static_cast<int>(tasks.size()));
	return task;
}

void Handler::TaskPool::Lane::clear()
{
	tasks.clear();
	top.store(INT_MIN, std::memory_order_relaxed);
	size.store(0);
}

Handler::TaskPool::~TaskPool()
{
	if (!threads.empty())
	{
		finish();
	}
	{
		std::lock_guard<std::mutex> lock(phore.mutex);
		dropAll();
	}
	freeDropped();
	for (int i = 0; i < maxLanes; i++)
	{
		delete _lanes[i].load();
	}
}

void Handler::TaskPool::dropAll()
{
	drainIntake();
	_dropped.insert(_dropped.end(), queue.begin(), queue.end());
	dropQueued();
	updateTop();
	_unclaimed = 0;
	const int n = _laneCount.load(std::memory_order_acquire);
	for (int i = 0; i < n; i++)
	{
		Lane *l = _lanes[i].load(std::memory_order_acquire);
		std::lock_guard<std::mutex> lock(l->mutex);
		_dropped.insert(_dropped.end(), l->tasks.begin(), l->tasks.end());
		l->clear();
	}
}

void Handler::TaskPool::freeDropped()
{
	std::vector<BaseTask *> dropped;
	{
		std::lock_guard<std::mutex> lock(phore.mutex);
		dropped.swap(_dropped);
	}
	BaseTask::freeNeverRun(dropped);
}

void Handler::TaskPool::updateTop()
{
	_sharedTop.store(queue.empty() ? INT_MIN : queue.front()->priority,
	                 std::memory_order_release);
}

void Handler::TaskPool::insertIntoQueue(BaseTask *&task)
{
	auto it = queue.begin();
	while (it != queue.end() && (*it)->priority > task->priority)
	{
		++it;
	}
	queue.insert(it, task);
	updateTop();
	_unclaimed.fetch_add(1);
}

void Handler::TaskPool::drainIntake()
{
	if (_intakeCount.load(std::memory_order_relaxed) == 0)
	{
		return;
	}
	const int n = take_oldest_first(_intake, &BaseTask::intakeNext,
	                                [this](BaseTask *t)
	{
		insertIntoQueue(t);
		phore.readyCount++;
	});
	_intakeCount.fetch_sub(n);
}

void Handler::TaskPool::pluckFromQueue(BaseTask *&task)
{
	drainIntake();
	// A take that made no claim.
	BaseTask *before = task;
	Pool<BaseTask *>::pluckFromQueue(task);
	if (task != before)
	{
		_unclaimed.fetch_sub(1);
	}
	updateTop();
}

void Handler::TaskPool::clearQueue()
{
	std::lock_guard<std::mutex> lock(phore.mutex);
	dropAll();
}

void Handler::TaskPool::finish()
{
	clearQueue();
	{
		std::lock_guard<std::mutex> lock(phore.mutex);
		finishing = true;
		phore.cv.notify_all();
	}
	{
		std::lock_guard<std::mutex> lock(_sleepMutex);
		_sleepCv.notify_all();
	}
	for (std::thread *thread : threads)
	{
		if (thread->joinable())
		{
			thread->join();
		}
	}
	{
		// Queued by the last runs or handed in after the last worker
		// looked: dropped like the queue.
		std::lock_guard<std::mutex> lock(phore.mutex);
		dropAll();
	}
	// Every worker has been joined: no task runs, nothing reads the lanes.
	freeDropped();
	cleanup();
	const int n = _laneCount.load();
	for (int i = 0; i < n; i++)
	{
		delete _lanes[i].exchange(nullptr);
	}
	_laneCount = 0;
	std::lock_guard<std::mutex> lock(phore.mutex);
	_spinning = 0;
	_unclaimed = 0;
	std::lock_guard<std::mutex> sleepLock(_sleepMutex);
	_sleepers = 0;
	_wakeTokens = 0;
}

void Handler::TaskPool::requeue(BaseTask *task)
{
	std::unique_lock<std::mutex> lock = brief_lock(phore.mutex);
	insertIntoQueue(task);
	phore.readyCount++;
}

int Handler::TaskPool::number_ready()
{
	int count = 0;
	{
		std::lock_guard<std::mutex> lock(phore.mutex);
		drainIntake();
		for (BaseTask *task : queue)
		{
			if (task->ready())
			{
				count++;
			}
		}
	}
	const int n = _laneCount.load(std::memory_order_acquire);
	for (int i = 0; i < n; i++)
	{
		Lane *l = _lanes[i].load(std::memory_order_acquire);
		std::lock_guard<std::mutex> lock(l->mutex);
		for (BaseTask *task : l->tasks)
		{
			if (task->ready())
			{
				count++;
			}
		}
	}
	return count;
}

int Handler::TaskPool::openLane()
{
	const int n = _laneCount.load();
	if (n >= maxLanes)
	{
		return -1;
	}
	_lanes[n].store(new Lane(), std::memory_order_release);
	_laneCount.store(n + 1, std::memory_order_release);
	return n;
}

void Handler::TaskPool::pushToLane(int index, BaseTask *task)
{
	Lane *l = lane(index);
	if (l == nullptr)
	{
		handIn(task);
		return;
	}
	{
		std::unique_lock<std::mutex> lock = brief_lock(l->mutex);
		l->insert(task);
	}
	// Pairs with the sleeper's count-then-look: either it sees this task or
	// this sees it asleep. A worker still looking takes it, or stays awake
	// until it can.
	std::atomic_thread_fence(std::memory_order_seq_cst);
	wakeIfNoneLooks();
}

void Handler::TaskPool::handIn(BaseTask *task)
{
	if (_laneCount.load(std::memory_order_acquire) > 0)
	{
		// Workers run: into the intake, without the lock the workers take
		// from `queue` under.
		task->intakeNext = _intake.load(std::memory_order_relaxed);
		while (!_intake.compare_exchange_weak(task->intakeNext, task,
		                                      std::memory_order_release,
		                                      std::memory_order_relaxed))
		{
		}
		// Pairs with the sleeper's count-then-look, as for the lanes. Only
		// when no worker is looking is one woken: a worker that takes a task
		// and leaves more behind wakes the next, so the thread handing tasks
		// in pays no wake-up for each.
		_intakeCount.fetch_add(1);
		wakeIfNoneLooks();
		return;
	}
	{
		std::unique_lock<std::mutex> lock = brief_lock(phore.mutex);
		insertIntoQueue(task);
		phore.readyCount++;
	}
	// A worker looking for work sees the queue before it sleeps.
	std::atomic_thread_fence(std::memory_order_seq_cst);
	wakeIfNoneLooks();
}

void Handler::TaskPool::wakeOne()
{
	{
		std::lock_guard<std::mutex> lock(_sleepMutex);
		if (_wakeTokens >= _sleepers.load())
		{
			// Every sleeper already has a wake-up coming.
			return;
		}
		_wakeTokens++;
	}
	_sleepCv.notify_one();
}

void Handler::TaskPool::wakeIfNoneLooks()
{
	if (_sleepers.load() > 0 && _spinning.load() == 0)
	{
		wakeOne();
	}
}

bool Handler::TaskPool::mayRunNext(int index, int priority) const
{
	if (priority < _sharedTop.load(std::memory_order_acquire))
	{
		return false;
	}
	Lane *l = lane(index);
	return l == nullptr || l->size.load(std::memory_order_relaxed) == 0 ||
	       priority >= l->top.load(std::memory_order_relaxed);
}

int Handler::TaskPool::claim(int most)
{
	int n = _unclaimed.load();
	while (n > 0)
	{
		const int k = std::min(most, std::max(1, n / std::max(1, _laneCount.load(std::memory_order_relaxed))));
		if (_unclaimed.compare_exchange_weak(n, n - k))
		{
			return k;
		}
	}
	return 0;
}

BaseTask *Handler::TaskPool::takeShared(Lane *own, bool &more)
{
	// A worker with a lane claims its share of what waits, so that the
	// workers take the lock once for several heads rather than for each.
	const int most = own != nullptr ? maxBatch : 1;
	int k = claim(most);
	if (k == 0 && !intakeBusy())
	{
		return nullptr;
	}
	// Without a claim only the intake draws this worker: whoever holds the
	// lock is already moving it in, and its tasks are then claimed above.
	std::unique_lock<std::mutex> lock = k > 0 ? brief_lock(phore.mutex)
	                                          : std::unique_lock<std::mutex>(phore.mutex, std::try_to_lock);
	if (!lock.owns_lock())
	{
		return nullptr;
	}
	drainIntake();
	if (k == 0)
	{
		// Claimed now, from what the intake brought in.
		k = claim(most);
		if (k == 0)
		{
			return nullptr;
		}
	}
	BaseTask *batch[maxBatch];
	int got = 0;
	// Fewer than claimed only when the queue was cleared since.
	while (got < k && !queue.empty())
	{
		batch[got++] = queue.front();
		queue.pop_front();
	}
	updateTop();
	phore.readyCount -= got;
	lock.unlock();
	if (got > 1)
	{
		// The rest wait in this worker's lane in the order they stood, where
		// an idle worker may still steal them.
		std::unique_lock<std::mutex> laneLock = brief_lock(own->mutex);
		for (int i = got - 1; i >= 1; i--)
		{
			own->insert(batch[i]);
		}
		more = true;
	}
	return got > 0 ? batch[0] : nullptr;
}

BaseTask *Handler::TaskPool::steal(int self, int above, Sighting &seen, bool &more)
{
	const int n = _laneCount.load(std::memory_order_acquire);
	Lane *best = nullptr;
	int bestIndex = -1;
	int bestTop = above;
	for (int k = 1; k <= n; k++)
	{
		const int i = (self + k) % n;
		if (i == self)
		{
			continue;
		}
		Lane *l = _lanes[i].load(std::memory_order_acquire);
		if (l == nullptr || l->size.load(std::memory_order_relaxed) == 0)
		{
			continue;
		}
		const int top = l->top.load(std::memory_order_relaxed);
		if (top > bestTop)
		{
			best = l;
			bestIndex = i;
			bestTop = top;
		}
	}
	if (best == nullptr)
	{
		return nullptr;
	}
	const unsigned taken = best->taken.load(std::memory_order_relaxed);
	const auto now = std::chrono::steady_clock::now();
	if (seen.lane != bestIndex || seen.taken != taken)
	{
		// The owner has moved on since the last look, or this lane is new
		// to the thief: the wait starts now.
		seen.lane = bestIndex;
		seen.taken = taken;
		seen.since = now;
	}
	if (now - seen.since < stealDelay)
	{
		return nullptr;
	}
	// A busy lane is left to its owner rather than waited for.
	std::unique_lock<std::mutex> lock(best->mutex, std::try_to_lock);
	if (!lock.owns_lock() || best->tasks.empty() || best->tasks.back()->priority <= above)
	{
		return nullptr;
	}
	BaseTask *task = best->popBack();
	more = more || !best->tasks.empty();
	return task;
}

bool Handler::TaskPool::anyLaneBusy() const
{
	const int n = _laneCount.load(std::memory_order_acquire);
	for (int i = 0; i < n; i++)
	{
		Lane *l = _lanes[i].load(std::memory_order_acquire);
		if (l != nullptr && l->size.load() > 0)
		{
			return true;
		}
	}
	return false;
}

void Handler::TaskPool::sleep()
{
	std::unique_lock<std::mutex> lock(_sleepMutex);
	_sleepers.fetch_add(1);
	_sleepCv.wait(lock, [this]()
	{
		return _wakeTokens > 0 || phore.readyCount.load() > 0 || finishing.load() ||
		       intakeBusy() || anyLaneBusy();
	});
	if (_wakeTokens > 0)
	{
		_wakeTokens--;
	}
	_sleepers.fetch_sub(1);
}

BaseTask *Handler::TaskPool::take(int index)
{
	Lane *own = lane(index);
	Sighting seen;
	// Whether a lane this worker stole from kept more tasks.
	bool more = false;
	int idle = 0;
	int pause = 8;
	bool spinning = false;
	BaseTask *task = nullptr;
	while (true)
	{
		const int sharedTop = _sharedTop.load(std::memory_order_acquire);
		const bool ownBusy = own != nullptr && own->size.load(std::memory_order_relaxed) > 0;
		if (ownBusy && own->top.load(std::memory_order_relaxed) >= sharedTop)
		{
			std::unique_lock<std::mutex> lock = brief_lock(own->mutex);
			task = own->popBack();
		}
		else if (!ownBusy)
		{
			// Followers of chains under way elsewhere come before new heads.
			task = steal(index, sharedTop, seen, more);
		}

		if (task == nullptr && (_unclaimed.load(std::memory_order_relaxed) > 0 || intakeBusy()))
		{
			task = takeShared(own, more);
		}
		if (task == nullptr && own != nullptr && own->size.load(std::memory_order_relaxed) > 0)
		{
			continue;
		}
		if (task == nullptr)
		{
			task = steal(index, INT_MIN, seen, more);
		}
		if (task != nullptr || finishing.load())
		{
			break;
		}
		// Out of work: takers whose wake-ups were put off need them now.
		if (DeferredWakes::any())
		{
			DeferredWakes::flush();
		}

		// A short spin spares a sleep and the wake-up that would follow it
		// within microseconds.
		if (!spinning)
		{
			spinning = true;
			_spinning.fetch_add(1);
		}
		if (idle < spinBeforeSleep)
		{
			// Looking ever less often: each look reads lines that the
			// threads handing tasks in must then take back. Once the pauses
			// grow long the core is offered up between looks: with more
			// threads than cores, a spinning worker would otherwise hold
			// back the thread that hands the tasks in.
			for (int i = 0; i < pause; i++)
			{
				cpu_relax();
			}
			if (pause >= yieldFrom)
			{
				std::this_thread::yield();
			}
			idle += pause;
			pause = std::min(2 * pause, 256);
			continue;
		}
		_spinning.fetch_sub(1);
		spinning = false;
		sleep();
		idle = 0;
		pause = 8;
	}
	// A looker stands in for a wake-up: whoever queued a task while it
	// looked woke nobody, so one it leaves behind in any lane is its to pass
	// on, or that task waits for its lane's owner to finish what it runs.
	// It stops counting as a looker first: two lookers that each take a
	// task would otherwise each leave the rest to the other, and the last
	// to stop sees that none looks.
	const bool looked = spinning;
	if (spinning)
	{
		_spinning.fetch_sub(1);
	}
	if (task != nullptr && (more || _unclaimed.load(std::memory_order_relaxed) > 0 ||
	                        intakeBusy() || (looked && anyLaneBusy())))
	{
		// More waits than this worker takes: the next one is woken here,
		// not by the thread that handed the tasks in.
		wakeIfNoneLooks();
	}
	return task;
}
