#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Pieces of work that a busy worker offers to idle ones. An offer runs one
// unclaimed piece on the calling thread and answers whether it found one;
// it must stay safe to call once its poster has withdrawn it (then it only
// answers false). Any thread.
class HelpBoard
{
public:
	using Offer = std::shared_ptr<const std::function<bool()>>;

	void post(const Offer &offer)
	{
		{
			std::lock_guard<std::mutex> lock(_mutex);
			_offers.push_back(offer);
			_posted++;
		}
		_cv.notify_all();
	}

	void withdraw(const Offer &offer)
	{
		std::lock_guard<std::mutex> lock(_mutex);
		for (size_t i = 0; i < _offers.size(); i++)
		{
			if (_offers[i] == offer)
			{
				_offers.erase(_offers.begin() + (long)i);
				break;
			}
		}
	}

	// Runs one piece of the first offer that still has one.
	bool helpOnce()
	{
		std::vector<Offer> offers;
		{
			std::lock_guard<std::mutex> lock(_mutex);
			offers = _offers;
		}
		for (const Offer &offer : offers)
		{
			if ((*offer)())
			{
				return true;
			}
		}
		return false;
	}

	// Waits for a new offer, at most `most`.
	void waitForOffer(std::chrono::milliseconds most)
	{
		std::unique_lock<std::mutex> lock(_mutex);
		const size_t seen = _posted;
		_cv.wait_for(lock, most, [&] { return _posted != seen; });
	}

private:
	std::mutex _mutex;
	std::condition_variable _cv;
	std::vector<Offer> _offers;
	size_t _posted = 0;
};
