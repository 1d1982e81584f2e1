// The structure codes a structure search found, a line each, marked
// " - downloaded" once the project holds "<code>.pdb"; "Download" fetches
// the re-refined coordinates of those it does not hold on the file
// manager's download thread, and the lines follow as files arrive.
// Main thread only, except respond(), which only asks for a refresh.
#ifndef KELVO_SCENES_CANDIDATEVIEW_H
#define KELVO_SCENES_CANDIDATEVIEW_H

#include <string>
#include <vector>

#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class FileManager;

class CandidateView : public ListView, public Responder<FileManager>
{
public:
	CandidateView(Scene *parent, std::string reply);
	virtual ~CandidateView();

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);
	// A file was listed (perhaps by the download thread).
	virtual void respond();

	void parse();
	void download();

	const std::vector<std::string> &codes() const
	{
		return _codes;
	}

	// The URLs of the last download.
	static std::vector<std::string> _links;
private:
	std::string _reply;
	std::vector<std::string> _codes;
};

#endif
