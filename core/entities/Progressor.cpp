/*
 * Sends progress to one program-wide responder held in a mutex-guarded slot. A silenced progressor
 * returns before counting, registering or sending; otherwise the slot's responder is registered
 * first and then notified. The slot and its mutex are reached through two local helpers.
 */
#include "core/entities/Progressor.h"

#include <mutex>

namespace
{
	std::mutex &slot_mutex()
	{
		// Built on first use, so it is ready even for a caller running during static
		// initialisation.
		static std::mutex m;
		return m;
	}

	// Guarded by slot_mutex().
	Responder<Progressor> *&slot()
	{
		static Responder<Progressor> *responder = nullptr;
		return responder;
	}
}

// Atomics cannot be copied, so each value is loaded; the copy carries on from other's tick count.
Progressor::Progressor(const Progressor &other)
    : HasResponder<Responder<Progressor> >(other),
      _silent(other._silent.load()), _ticks(other._ticks.load())
{
}

Progressor &Progressor::operator=(const Progressor &other)
{
	HasResponder<Responder<Progressor> >::operator=(other);
	_silent = other._silent.load();
	_ticks = other._ticks.load();
	return *this;
}

void Progressor::setProgressResponder(Responder<Progressor> *responder)
{
	std::lock_guard<std::mutex> lock(slot_mutex());
	slot() = responder;
}

Responder<Progressor> *Progressor::progressResponder()
{
	std::lock_guard<std::mutex> lock(slot_mutex());
	return slot();
}

void Progressor::registerProgressResponder()
{
	// Held across registration so the slot's responder cannot be replaced
	// and destroyed between reading it and registering it.
	std::lock_guard<std::mutex> lock(slot_mutex());
	setResponder(slot());
}

void Progressor::clickTicker()
{
	if (_silent)
	{
		return;
	}

	_ticks++;
	registerProgressResponder();
	sendResponse("tick", this);
}

void Progressor::finishTicker()
{
	if (_silent)
	{
		return;
	}

	// _ticks is left alone, so tickCount() counts clickTicker() calls only.
	registerProgressResponder();
	sendResponse("done", this);
}
