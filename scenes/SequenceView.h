// A paged view of a sequence or of an alignment of two: lines of thirty
// one-letter residue buttons, the residue numbers of the first row at
// both ends of each line, the residue's description as hover text. The
// buttons are inert here; scenes that pick residues derive from it and
// answer handleResidue. Main thread only.
#ifndef KELVO_SCENES_SEQUENCEVIEW_H
#define KELVO_SCENES_SEQUENCEVIEW_H

#include <string>

#include "toolkit/Box.h"
#include "toolkit/ForwardBackward.h"

class ButtonResponder;
class IndexedSequence;
class Residue;
class Sequence;
class TextButton;

class SequenceView : public ForwardBackward
{
public:
	// The sequence is not owned and must outlive the view.
	SequenceView(Scene *parent, IndexedSequence *sequence);

	virtual void setup();
	virtual void refresh();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual size_t unitsPerPage();

	// max(1, 10 / (rows + 1)) lines of 30 positions a page.
	size_t linesPerPage();
	void getLineLimits(size_t *lines, size_t *positions);

	virtual void addExtras(TextButton *button, Residue *residue);
	virtual void handleResidue(Button *button, Residue *residue) {}

	// The summary button of a sequence: "<residues> res.", not placed;
	// the caller sets its tag and owns it.
	static TextButton *button(Sequence *sequence, ButtonResponder *responder);

	static const int positionsPerLine = 30;
protected:
	void loadLines();

	IndexedSequence *_sequence = nullptr;
	size_t _linesPerPage = 1;
	size_t _positionsPerPage = positionsPerLine;
};

class SequenceLine : public Box
{
public:
	SequenceLine(SequenceView *view, IndexedSequence *sequence, int first);

	void setup();
	void addLeftIndicator(int position);
	void addRightIndicator(int position, float x);

	int first() const
	{
		return _first;
	}

	int end() const
	{
		return _end;
	}
private:
	SequenceView *_view = nullptr;
	IndexedSequence *_sequence = nullptr;
	int _first = 0;
	int _end = 0;
};

#endif
