/*
 * Lays out a range of positions as lines of buttons, each line a SequenceLine with every row of
 * the sequence for its stretch of positions. setup fixes the page size from the row count, and
 * loadLines rebuilds the page from _start as temporary objects on each refresh. A button over a
 * residue carries it as its return object, which buttonPressed hands to handleResidue.
 */
#include "scenes/SequenceView.h"

#include <algorithm>

#include "core/entities/IndexedSequence.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	const float rowStep = 0.06f;
	const float letterStep = 0.02f;

	std::string numberOf(Residue *r)
	{
		return std::to_string(r->id().num);
	}
}

SequenceView::SequenceView(Scene *parent, IndexedSequence *sequence)
: ForwardBackward(parent), _sequence(sequence)
{
}

size_t SequenceView::linesPerPage()
{
	size_t rows = _sequence ? _sequence->rowCount() : 1;
	// Each line takes one extra row as a gap: one row gives 10 / 2 = 5 lines, two rows give 10 / 3
	// = 3, and ten or more rows would give 0 without the lower bound.
	return std::max<size_t>(1, 10 / (rows + 1));
}

void SequenceView::getLineLimits(size_t *lines, size_t *positions)
{
	*lines = linesPerPage();
	*positions = *lines * positionsPerLine;
}

size_t SequenceView::unitsPerPage()
{
	return _positionsPerPage;
}

void SequenceView::setup()
{
	addTitle("Sequence view");
	// Has to precede loadLines, which pages by this count; the initial value covers a single line
	// only.
	getLineLimits(&_linesPerPage, &_positionsPerPage);
	loadLines();
}

void SequenceView::refresh()
{
	loadLines();
}

void SequenceView::loadLines()
{
	// The old lines go first, even when there is no sequence, so pages never pile up.
	deleteTemps();
	if (_sequence == nullptr)
	{
		return;
	}
	int count = (int)_sequence->entryCount();
	// With 150 positions a page, 200 entries and _start at 150, end is 200 and the lines begin at
	// 150 and 180.
	int end = std::min(_start + (int)_positionsPerPage, count);
	float height = 0.3f;
	float step = (_sequence->rowCount() + 1) * rowStep;
	for (int p = _start; p < end; p += positionsPerLine)
	{
		SequenceLine *line = new SequenceLine(this, _sequence, p);
		line->setup();
		line->setLeft(0.2, height);
		addTempObject(line);
		height += step;
	}

	if (_start + (int)_positionsPerPage < count)
	{
		scrollForwardButton();
	}
	if (_start > 0)
	{
		scrollBackButton();
	}
}

void SequenceView::addExtras(TextButton *button, Residue *residue)
{
	std::string desc = residue->desc();
	if (residue->torsionCount() > 0)
	{
		desc += " (" + std::to_string(residue->torsionCount()) + " torsions)";
	}
	button->addAltTag(desc);
}

void SequenceView::buttonPressed(std::string tag, Button *button)
{
	if (tag == "residue" && button != nullptr)
	{
		// The cast relies on the "residue" tag being given only to buttons whose return object is
		// a Residue, as SequenceLine::setup does.
		handleResidue(button, static_cast<Residue *>(button->returnObject()));
	}
	ForwardBackward::buttonPressed(tag, button);
}

TextButton *SequenceView::button(Sequence *sequence, ButtonResponder *responder)
{
	size_t n = sequence ? sequence->size() : 0;
	return new TextButton(std::to_string(n) + " res.", responder, false,
	                      Font::Thin);
}

SequenceLine::SequenceLine(SequenceView *view, IndexedSequence *sequence,
                           int first)
: _view(view), _sequence(sequence), _first(first)
{
	// The end is exclusive and cut at the entry count: with 200 entries, a line from 180 ends at
	// 200, not 210.
	_end = std::min(first + SequenceView::positionsPerLine,
	                (int)sequence->entryCount());
}

void SequenceLine::setup()
{
	int rows = (int)_sequence->rowCount();
	for (int r = 0; r < rows; r++)
	{
		float y = r * rowStep;
		float x = 0;
		for (int p = _first; p < _end; p++)
		{
			TextButton *b = new TextButton(_sequence->displayString(r, p),
			                               _view, false, Font::Thin);
			b->setReturnTag("residue");
			// Set before addExtras, so that an override can make the button active again.
			b->setInert(true);
			b->setCentre(x, y);
			if (_sequence->hasResidue(r, p))
			{
				Residue *res = _sequence->residue(r, p);
				b->setReturnObject(res);
				_view->addExtras(b, res);
			}
			addObject(b);
			x += letterStep;
		}
	}

	addLeftIndicator(_first);
	// The text starts one step past the last letter's centre: for thirty letters that centre is at
	// 0.58 and the text at 0.60.
	addRightIndicator(_end - 1, letterStep * (_end - _first));
}

void SequenceLine::addLeftIndicator(int position)
{
	// A gap in the first row at this position leaves the line without a number on this side.
	if (!_sequence->hasResidue(0, position))
	{
		return;
	}
	Residue *r = _sequence->residue(0, position);
	Text *t = new Text(numberOf(r) + " -  ", Font::Thin);
	t->setRight(0, 0);
	addObject(t);
}

void SequenceLine::addRightIndicator(int position, float x)
{
	// A line without positions has its last position below _first, and is turned away before the
	// sequence is asked about it.
	if (position < _first || !_sequence->hasResidue(0, position))
	{
		return;
	}
	Residue *r = _sequence->residue(0, position);
	Text *t = new Text(" - " + numberOf(r), Font::Thin);
	t->setLeft(x, 0);
	addObject(t);
}
