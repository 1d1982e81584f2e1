// The issues one search found, each ticked unless the user unticks it;
// "Resolve" applies the ticked ones once the search has finished. The
// finder belongs to the FixIssuesView that opened this list and notifies
// from its own thread; the selection lives on the main thread only.
#ifndef KELVO_SCENES_RESOLVEISSUES_H
#define KELVO_SCENES_RESOLVEISSUES_H

#include <map>

#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class FixIssues;
class TextButton;

class ResolveIssues : public ListView, public Responder<FixIssues>
{
public:
	ResolveIssues(Scene *parent, FixIssues *finder);
	virtual ~ResolveIssues();

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void refresh();
	// The search has finished (its thread): refreshed on the main thread.
	virtual void respond();
	void resolveIssues();
	virtual void buttonPressed(std::string tag, Button *button);

	bool isSelected(int i) const;
private:
	void selectNewIssues();

	FixIssues *_finder = nullptr;
	std::map<int, bool> _selected;
	TextButton *_resolve = nullptr;
};

#endif
