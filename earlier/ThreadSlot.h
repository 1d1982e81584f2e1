// The earlier point cloud's second thread slot: one worker at most, with a
// running flag, a request to finish and a condition the worker signals as
// it ends. Nothing in the earlier program fills the slot, so its waits
// return at once there. The slot's owner calls wait() before it goes.
#ifndef KELVO_EARLIER_THREAD_SLOT_H
#define KELVO_EARLIER_THREAD_SLOT_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace earlier
{
	class ThreadSlot
	{
	public:
		ThreadSlot() = default;
		~ThreadSlot();

		ThreadSlot(const ThreadSlot &) = delete;
		ThreadSlot &operator=(const ThreadSlot &) = delete;

		// Puts a worker running `work` into the empty slot (after wait()).
		void run(std::function<void(ThreadSlot &)> work);

		// With a worker in the slot: asks it to finish, waits until it has,
		// joins it and empties the slot.
		void wait();
		// Asks a running worker to finish and waits until it has, without
		// joining it.
		void passiveWait();
		void setFinish(bool finish);
		void respond();

		bool finishRequested();
		bool running();
		bool occupied() const
		{
			return _thread != nullptr;
		}
	private:
		void waitUntilStopped(std::unique_lock<std::mutex> &lock);

		std::mutex _mutex;
		std::condition_variable _cv;
		std::unique_ptr<std::thread> _thread;
		bool _finish = false;
		bool _running = false;
	};
}

#endif
