/*
 * Reads the codes from a search reply once, on construction, and lists them. The view registers
 * with the file manager, so a newly listed file leads through respond() to a refresh, in which
 * getLine() checks each code again. Downloading takes a question first, and the yes builds the
 * addresses of the missing files and starts one background job.
 */
#include "scenes/CandidateView.h"

#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "core/files/web_fetch.h"
#include "core/files/web_replies.h"
#include "core/files/web_settings.h"
#include "core/utils/Line.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Box.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

std::vector<std::string> CandidateView::_links;

CandidateView::CandidateView(Scene *parent, std::string reply)
: ListView(parent), _reply(reply)
{
	parse();
	HasResponder<Responder<FileManager> > *files =
	Environment::environment().fileManager();
	files->setResponder(static_cast<Responder<FileManager> *>(this));
}

CandidateView::~CandidateView()
{
	// Ends the link made in the constructor, so that files listed later are not reported to a view
	// that is gone.
	Responder<FileManager>::detachFromSenders();
}

void CandidateView::parse()
{
	// Cleared first, so that parsing again does not double the list. An empty reply leaves it
	// empty, and the scene then has no download button.
	_codes.clear();
	if (_reply.empty())
	{
		return;
	}
	Line() << _reply;
	codes_from_reply(_reply, _codes);
}

void CandidateView::setup()
{
	addTitle(std::to_string(_codes.size()) + " candidate PDBs");
	if (!_codes.empty())
	{
		TextButton *b = new TextButton("Download", this, false, Font::Thin);
		b->setReturnTag("download");
		b->setRight(0.9, 0.1);
		addObject(b);
	}
	ListView::setup();
}

size_t CandidateView::lineCount()
{
	return _codes.size();
}

Renderable *CandidateView::getLine(int i)
{
	const std::string &code = _codes[i];
	std::string text = code;
	if (Environment::environment().fileManager()->hasFile(code + ".pdb"))
	{
		text += " - downloaded";
	}
	Box *line = new Box();
	Text *t = new Text(text, Font::Thin);
	t->setLeft(-0.05, 0);
	line->addObject(t);
	return line;
}

void CandidateView::respond()
{
	requestRefresh();
}

void CandidateView::download()
{
	// Must come before _links is cleared, as that list is static and shared by all candidate
	// views.
	if (FileManager::downloading())
	{
		setModal(new BadChoice(this, "The last download is still running."));
		return;
	}
	setModal(new BadChoice(this, "Download runs in the background."));

	FileManager *files = Environment::environment().fileManager();
	std::string host = web_host(WebService::RefinedStructures);
	_links.clear();
	for (const std::string &code : _codes)
	{
		// Codes were checked when read; a name or path is made of no other.
		if (is_pdb_code(code) && !files->hasFile(code + ".pdb"))
		{
			// Code 1abc gives the path /db/1abc/1abc_final.pdb, although the project is searched
			// for 1abc.pdb.
			_links.push_back(host + "/db/" + code + "/" + code + "_final.pdb");
		}
	}
	ThreadStuff *job = new ThreadStuff("", FileManager::acceptDownload,
	                                   nullptr);
	job->urls = _links;
	FileManager::startDownload(job);
}

void CandidateView::buttonPressed(std::string tag, Button *button)
{
	if (tag == "download")
	{
		// The number counts all candidates, including files already held, which download() leaves
		// out.
		setModal(new AskYesNo(this, "Download " +
		                      std::to_string(_codes.size()) + " PDB files\n"
		                      "where available from pdb-redo?", "download",
		                      this));
	}
	else if (tag == "yes_download")
	{
		download();
	}
	ForwardBackward::buttonPressed(tag, button);
}
