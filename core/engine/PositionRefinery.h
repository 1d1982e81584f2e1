#pragma once

#include <atomic>

class AtomGroup;

// Refines the torsions of every bonded piece of one atom group so that the
// positions built from them approach the deposited ones. Runs once, on the
// thread that calls refine() (the group's own refinement thread when started
// through backgroundRefine); finish() and the accessors may be called from
// any other thread.
class PositionRefinery
{
public:
	// Recalculates the group's derived positions from its current torsions.
	explicit PositionRefinery(AtomGroup *group);
	virtual ~PositionRefinery() = default;
	PositionRefinery(const PositionRefinery &) = delete;
	PositionRefinery &operator=(const PositionRefinery &) = delete;

	// Thread entry; nothing thrown escapes it.
	static void backgroundRefine(PositionRefinery *refinery);

	void refine();
	// Each rebuildable piece in turn; one that throws is reported and the
	// next goes on.
	virtual void refineThroughEach(AtomGroup *subgroup);

	// Asks the run to stop after the window under way: that piece is still
	// absorbed and reported, no later piece is started. Requested before the
	// run, the first piece runs one window. Returns at once.
	virtual void finish();

	bool isFinished() const { return _finished.load(); }
	bool stopRequested() const { return _stop.load(); }

	// Kept for the group's caller; the refinement itself does not read it.
	void setSecond(bool second) { _second = second; }
	bool second() const { return _second; }

private:
	void refinePieces();
	AtomGroup *_group = nullptr;
	std::atomic<bool> _stop{false};
	std::atomic<bool> _finished{false};
	bool _second = false;
	// Set once the first piece has been started; read by the refining thread.
	bool _startedPiece = false;
};
