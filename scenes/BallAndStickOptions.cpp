#include "scenes/BallAndStickOptions.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <sstream>

#include "core/entities/Entity.h"
#include "core/entities/Sequence.h"
#include "toolkit/AskForText.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
const std::string ballStickDeletePrefix = "__del_";

std::vector<std::string> split_at(const std::string &text, char sep)
{
	std::vector<std::string> parts;
	std::stringstream ss(text);
	std::string part;
	while (std::getline(ss, part, sep))
	{
		parts.push_back(part);
	}
	// std::getline gives no piece after a final separator, so it is added here: "10-" gives "10"
	// and "", while an empty text gives no pieces.
	if (!text.empty() && text.back() == sep)
	{
		parts.push_back("");
	}
	return parts;
}

// Blank text gives 0, and so does text without a leading number; "12A" gives 12, as atol stops at
// the first character that does not fit.
int read_number(std::string piece)
{
	size_t start = piece.find_first_not_of(" \t");
	size_t end = piece.find_last_not_of(" \t");
	if (start == std::string::npos)
	{
		return 0;
	}
	piece = piece.substr(start, end - start + 1);
	long value = atol(piece.c_str());
	// Where long is wider than int, 3000000000 becomes 2147483647 instead of wrapping to another
	// number.
	return (int)std::max<long>(INT_MIN, std::min<long>(INT_MAX, value));
}
}

BallAndStickOptions::BallAndStickOptions(Scene *parent, Entity *entity)
: ListView(parent), _entity(entity), _prefs(&entity->visualPreferences())
{
}

void BallAndStickOptions::setup()
{
	addTitle("Ball and stick options");
	ListView::setup();
}

size_t BallAndStickOptions::lineCount()
{
	return _prefs->residues().size() + 1;
}

Renderable *BallAndStickOptions::getLine(int i)
{
	if (i == 0)
	{
		TextButton *add = new TextButton("(+) add residue", this);
		add->setReturnTag("add");
		return add;
	}

	const ResidueId &id = _prefs->residues()[i - 1];
	Sequence *seq = _entity->sequence();
	// Without a sequence the result is null too, and the line falls back to the plain number.
	Residue *res = seq ? seq->residueLike(id) : nullptr;
	// A residue the sequence lacks still shows its number, so it can go.
	std::string desc = res ? res->desc() : id.as_string() + " (not in sequence)";

	Box *line = new Box();
	Text *text = new Text(desc, Font::Thin);
	text->setLeft(0, 0);
	line->addObject(text);

	ImageButton *cross = new ImageButton("assets/images/cross.png", this);
	cross->resize(0.06);
	cross->setReturnTag(ballStickDeletePrefix + std::to_string(i - 1));
	cross->setRight(0.6, 0);
	line->addObject(cross);
	return line;
}

bool BallAndStickOptions::addResidue(int number)
{
	std::cout << "Attempting add " << number << std::endl;
	Sequence *seq = _entity->sequence();
	Residue *res = seq ? seq->residueLike(ResidueId(number)) : nullptr;
	if (res == nullptr)
	{
		return false;
	}
	// Lists the id of the residue found in the sequence, not the one built from the typed number.
	_prefs->addBallStickResidue(res->id());
	return true;
}

// With residues 1 to 11, "10-12,15" adds 10 and 11. 12 is cut off by the range limit and not
// counted, but the single 15 is tried, so the message says 2 added and 1 missed.
void BallAndStickOptions::addResidueRange(std::string text)
{
	// A range only tries the numbers the sequence has, so a wide range
	// cannot stall the window.
	int lowest = INT_MAX, highest = INT_MIN;
	// Without residues the limits stay crossed, lowest above highest, so that no range runs at
	// all.
	if (Sequence *seq = _entity->sequence())
	{
		for (const Residue &r : seq->residues())
		{
			lowest = std::min(lowest, r.id().num);
			highest = std::max(highest, r.id().num);
		}
	}

	int added = 0, missed = 0;
	bool syntaxError = false;
	for (const std::string &part : split_at(text, ','))
	{
		std::vector<std::string> pieces = split_at(part, '-');
		if (pieces.size() > 2)
		{
			// Stops at a part such as "1-2-3"; residues from earlier parts stay listed.
			syntaxError = true;
			break;
		}
		if (pieces.size() <= 1)
		{
			int n = read_number(pieces.empty() ? "" : pieces[0]);
			addResidue(n) ? added++ : missed++;
			continue;
		}
		int start = read_number(pieces[0]);
		int end = read_number(pieces[1]);
		if (end < start)
		{
			syntaxError = true;
			break;
		}
		for (long n = std::max(start, lowest); n <= std::min(end, highest);
		     n++)
		{
			addResidue((int)n) ? added++ : missed++;
		}
	}

	std::string message = "Added " + std::to_string(added) + ", missed " +
	                      std::to_string(missed) + " residues.\n";
	if (syntaxError)
	{
		message += "Aborted early due to syntax errors.";
	}
	setModal(new BadChoice(this, message));
	refresh();
}

void BallAndStickOptions::buttonPressed(std::string tag, Button *button)
{
	if (tag == "add")
	{
		setModal(new AskForText(this, "Residue range", "add_residues", this,
		                        TextEntry::Anything));
	}
	else if (tag == "add_residues")
	{
		// The text dialog passes its entry as the button; any other sender gives null and adds
		// nothing.
		if (TextEntry *entry = dynamic_cast<TextEntry *>(button))
		{
			addResidueRange(entry->_scratch);
		}
	}
	else if (tag.rfind(ballStickDeletePrefix, 0) == 0)
	{
		std::string n = Button::tagEnd(tag, ballStickDeletePrefix);
		size_t index = atol(n.c_str());
		std::vector<ResidueId> &list = _prefs->residues();
		// An empty number would read as 0 and remove the first residue, and an old tag could point
		// past the end of the list.
		if (!n.empty() && index < list.size())
		{
			list.erase(list.begin() + index);
		}
		refresh();
	}

	ListView::buttonPressed(tag, button);
}
