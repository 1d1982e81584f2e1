/*
 * Offers three ways to a protein sequence and passes the result on. A button opens a text question
 * or the file list; a typed answer comes back through buttonPressed() under its own tag, a chosen
 * file through sendObject(). Typed and fetched sequences end in makePeptide(), while a file goes
 * on to a FastaView. For a fetch, toURL(), processResult() and handleError() are the steps that
 * Fetcher leaves to this class.
 */
#include "scenes/EntityFromSequence.h"

#include "core/files/web_replies.h"
#include "core/files/web_settings.h"
#include "scenes/AddEntity.h"
#include "scenes/FastaView.h"
#include "toolkit/AskForText.h"
#include "toolkit/BadChoice.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"

namespace
{
	const char *noSequence = "Sequence could not be obtained";
}

EntityFromSequence::EntityFromSequence(Scene *parent) : Scene(parent)
{
}

EntityFromSequence::~EntityFromSequence()
{
	Responder<FileView>::detachFromSenders();
}

void EntityFromSequence::sendObject(std::string tag, void *)
{
	// The tag is the file's name. FastaView reads the file in its constructor, so an unreadable
	// one throws here, before anything is shown.
	try
	{
		(new FastaView(this, tag, true))->show();
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
	}
}

void EntityFromSequence::setup()
{
	addTitle("Entity from sequence");
	struct Row
	{
		const char *text, *tag;
		double y;
	} rows[] = {
		{"From UniProt ID", "uniprot", 0.3},
		{"From fasta file", "fasta", 0.4},
		{"Type in sequence", "type", 0.5},
	};
	for (const Row &r : rows)
	{
		TextButton *b = new TextButton(r.text, this, false, Font::Thin);
		b->setReturnTag(r.tag);
		b->setLeft(0.2, r.y);
		addObject(b);
	}
}

void EntityFromSequence::makePeptide(std::string sequence)
{
	// The hub is built first, on previous(), because back(0) leaves this scene; the local pointer
	// is then enough to show it.
	AddEntity *hub = new AddEntity(previous(), sequence);
	back(0);
	hub->show();
}

void EntityFromSequence::doThings()
{
	deliver();
	Scene::doThings();
}

std::string EntityFromSequence::toURL(std::string accession)
{
	std::string path = accession_path(accession);
	// An accession that yields no path gives an empty URL, not the bare host.
	if (path.empty())
	{
		return "";
	}
	return web_host(WebService::SequenceDatabase) + path;
}

void EntityFromSequence::fetchAccession(std::string accession)
{
	// One transfer at a time: a second request is refused, not queued.
	if (fetching())
	{
		setModal(new BadChoice(this, "Still fetching the last sequence"));
	}
	else if (!load(accession))
	{
		setModal(new BadChoice(this, noSequence));
	}
}

void EntityFromSequence::processResult(std::string reply)
{
	std::string sequence = sequence_from_reply(reply);
	if (sequence.empty())
	{
		setModal(new BadChoice(this, noSequence));
		return;
	}
	makePeptide(sequence);
}

// Every failed transfer reads as the sequence not being obtained.
void EntityFromSequence::handleError()
{
	setModal(new BadChoice(this, noSequence));
}

void EntityFromSequence::buttonPressed(std::string tag, Button *button)
{
	if (tag == "uniprot")
	{
		AskForText *ask = new AskForText(this, "Enter UniProt ID:",
		                                 "uniprot_id", this,
		                                 TextEntry::Identifier);
		setModal(ask);
	}
	else if (tag == "fasta")
	{
		FileView *files = new FileView(this, this, true);
		files->filterForTypes(File::Sequences);
		files->show();
	}
	else if (tag == "type")
	{
		setModal(new AskForText(this, "Enter peptide sequence:",
		                        "peptide_sequence", this, TextEntry::Letters));
	}
	else if (tag == "uniprot_id")
	{
		// The answer arrives with the text entry in the place of the button; the cast yields null
		// for another kind of button, and the press is then not acted on here.
		TextEntry *entry = dynamic_cast<TextEntry *>(button);
		if (entry != nullptr)
		{
			fetchAccession(entry->_scratch);
		}
	}
	else if (tag == "peptide_sequence")
	{
		TextEntry *entry = dynamic_cast<TextEntry *>(button);
		if (entry != nullptr)
		{
			makePeptide(entry->_scratch);
		}
	}
	Scene::buttonPressed(tag, button);
}
