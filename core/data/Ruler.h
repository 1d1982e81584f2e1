// The display rules of one metadata table, in the order they were added
// (duplicates allowed), and the one view told of every change. The ruler
// does not own its responder. One thread at a time.
#ifndef KELVO_DATA_RULER_H
#define KELVO_DATA_RULER_H

#include "core/data/Rule.h"

#include <vector>

class RulerResponder;

class Ruler
{
public:
	Ruler() {}

	/** Appends a copy and tells the responder. */
	void addRule(const Rule &rule);
	/** Removes the first listed rule equal to this one on every member,
	 *  then tells the responder, also when none matched. */
	void removeLike(const Rule &rule);

	std::vector<Rule> &rules() { return _rules; }
	const std::vector<Rule> &rules() const { return _rules; }

	void setResponder(RulerResponder *responder) { _responder = responder; }
	RulerResponder *responder() const { return _responder; }

private:
	void changed();

	std::vector<Rule> _rules;
	RulerResponder *_responder = nullptr;
};

#endif
