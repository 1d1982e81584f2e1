/*
 * Shows the records of a FASTA file as lines to view or choose from. The constructor does the
 * reading and copies the map's keys to _names, which gives each line number a name, in the map's
 * sorted order. Button tags carry that name back to buttonPressed(), which looks the sequence up
 * again.
 */
#include "scenes/FastaView.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "core/entities/Sequence.h"
#include "core/files/FastaFile.h"
#include "core/utils/FileReader.h"
#include "scenes/AddEntity.h"
#include "scenes/SequenceView.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// True for a file that opens and holds nothing but blanks.
	bool holds_nothing(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		// A file that cannot be opened does not count as empty, so the constructor goes on to
		// parse it and the error is raised there.
		if (!in)
		{
			return false;
		}
		std::istreambuf_iterator<char> it(in), end;
		for (; it != end; ++it)
		{
			// The cast is needed because isspace() is undefined for negative char values.
			if (!isspace((unsigned char)*it))
			{
				return false;
			}
		}
		return true;
	}
}

FastaView::FastaView(Scene *parent, std::string filename, bool choosable)
: ListView(parent), _filename(filename), _choosable(choosable)
{
	FastaFile file(filename);
	// The reader refuses a file without records; here it is an empty list.
	if (!holds_nothing(file.toFilename(filename)))
	{
		file.parse();
		_sequences = file.sequences();
	}
	for (const auto &entry : _sequences)
	{
		_names.push_back(entry.first);
	}
}

FastaView::~FastaView()
{
}

const std::string &FastaView::sequenceOf(const std::string &name) const
{
	static const std::string none;
	auto it = _sequences.find(name);
	return it == _sequences.end() ? none : it->second;
}

Sequence *FastaView::makeSequence(const std::string &name)
{
	// Each call makes a new object, kept until the view is destroyed, so the pointers handed out
	// stay valid. Growth of the vector moves the owners, not the sequences.
	_made.emplace_back(new Sequence(sequenceOf(name), 0));
	return _made.back().get();
}

void FastaView::setup()
{
	addTitle("Fasta file: " + _filename);
	ListView::setup();
}

size_t FastaView::lineCount()
{
	return _names.size();
}

Renderable *FastaView::getLine(int i)
{
	const std::string &name = _names[i];
	Box *line = new Box();

	Text *label = new Text(name, Font::Thin);
	label->setLeft(0, 0);
	line->addObject(label);

	TextButton *seq = SequenceView::button(makeSequence(name), this);
	seq->setReturnTag("sequence_" + name);
	seq->setLeft(0.5, 0);
	line->addObject(seq);

	if (_choosable)
	{
		ImageButton *choose = ImageButton::arrow(-90, this);
		choose->setReturnTag("choose_" + name);
		choose->setCentre(0.7, 0);
		line->addObject(choose);
	}
	return line;
}

void FastaView::buttonPressed(std::string tag, Button *button)
{
	ListView::buttonPressed(tag, button);

	// The prefix has 9 characters, "choose_" has 7. The lookup by name keeps a tag without a
	// record from opening an empty sequence.
	if (tag.rfind("sequence_", 0) == 0 && _sequences.count(tag.substr(9)))
	{
		(new SequenceView(this, makeSequence(tag.substr(9))))->show();
	}
	else if (_choosable && tag.rfind("choose_", 0) == 0 &&
	         _sequences.count(tag.substr(7)))
	{
		(new AddEntity(this, sequenceOf(tag.substr(7))))->show();
	}
}
