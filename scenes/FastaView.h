// The sequences of one FASTA file, one line each with its length; a
// sequence opens in the sequence view, and with choosing on an arrow
// makes a new entity of it. The file is read once, when the view is
// built. Main thread only.
#ifndef KELVO_SCENES_FASTAVIEW_H
#define KELVO_SCENES_FASTAVIEW_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/ListView.h"

class Sequence;

class FastaView : public ListView
{
public:
	// Throws std::runtime_error, naming the file, when it cannot be read
	// or is not FASTA; a file without records gives an empty list.
	FastaView(Scene *parent, std::string filename, bool choosable);
	virtual ~FastaView();

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	const std::vector<std::string> &names() const
	{
		return _names;
	}

	const std::string &sequenceOf(const std::string &name) const;
private:
	Sequence *makeSequence(const std::string &name);

	std::string _filename;
	bool _choosable = false;
	std::map<std::string, std::string> _sequences;
	std::vector<std::string> _names;
	std::vector<std::unique_ptr<Sequence> > _made;
};

#endif
