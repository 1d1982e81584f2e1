// The earlier cloud's second thread slot: empty, its waits return at once;
// with a worker, a wait asks it to finish and returns once it has.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "earlier/ThreadSlot.h"

namespace
{
	// Works until asked to finish, counting its rounds.
	void until_asked(earlier::ThreadSlot &slot, std::atomic<int> &rounds)
	{
		while (!slot.finishRequested())
		{
			rounds++;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
}

TEST(EarlierThreadSlot, WaitsReturnAtOnceEmptyAndStopAWorker)
{
	earlier::ThreadSlot empty;
	empty.wait();
	empty.passiveWait();
	empty.respond();
	EXPECT_FALSE(empty.occupied());
	EXPECT_FALSE(empty.running());

	struct Case
	{
		const char *how;
		bool joins;
	};
	const Case cases[] = {{"wait", true}, {"passiveWait", false},
	                      {"respond", true}};
	for (const Case &c : cases)
	{
		earlier::ThreadSlot slot;
		std::atomic<int> rounds{0};
		slot.run([&rounds](earlier::ThreadSlot &s) { until_asked(s, rounds); });
		while (rounds.load() == 0)
		{
			std::this_thread::yield();
		}
		EXPECT_TRUE(slot.running()) << c.how;
		std::string how = c.how;
		if (how == "wait")
		{
			slot.wait();
		}
		else if (how == "passiveWait")
		{
			slot.passiveWait();
		}
		else
		{
			slot.respond();
		}
		EXPECT_FALSE(slot.running()) << c.how;
		EXPECT_TRUE(slot.finishRequested()) << c.how;
		EXPECT_EQ(slot.occupied(), !c.joins) << c.how;
		// The flag can be lowered again; the destructor joins what is left.
		slot.setFinish(false);
		EXPECT_FALSE(slot.finishRequested()) << c.how;
	}
}
