// Base of everything that reports the progress of a long operation to the
// interface. Each step first registers the program's progress responder
// (so a view attached mid-operation hears the rest of it), then sends
// "tick" or "done" with the progressor as object.
//
// Any thread may tick. Registration and the progress responder's slot are
// guarded by one mutex: once setProgressResponder returns, no tick is
// still registering the responder it replaced. The responder is called
// on the ticking thread and only records what it needs (see Responder).
#ifndef KELVO_ENTITIES_PROGRESSOR_H
#define KELVO_ENTITIES_PROGRESSOR_H

#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <string>

class Progressor : public HasResponder<Responder<Progressor> >
{
public:
	Progressor() {}
	Progressor(const Progressor &other);
	Progressor &operator=(const Progressor &other);
	virtual ~Progressor() = default;

	virtual std::string progressName() const { return ""; }

	void clickTicker();
	void finishTicker();

	bool silent() const { return _silent; }
	void setSilent(bool silent) { _silent = silent; }

	// Ticks sent so far; never reset.
	int tickCount() const { return _ticks; }

	// The program-wide progress view, or null; not owned. A view that goes
	// away clears this before it is destroyed.
	static void setProgressResponder(Responder<Progressor> *responder);
	static Responder<Progressor> *progressResponder();

private:
	void registerProgressResponder();

	std::atomic<bool> _silent{false};
	std::atomic<int> _ticks{0};
};

#endif
