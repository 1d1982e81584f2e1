// The first step of a new protein entity: where its reference sequence
// comes from (an accession of the sequence database, fetched; a FASTA
// file chosen from the file list, whose sequences open to choose from; or
// typed in). The sequence opens the new entity's hub in this scene's
// place, so that leaving the hub returns to the entity list.
// Main thread only; the fetch runs on the Fetcher's worker.
#ifndef KELVO_SCENES_ENTITYFROMSEQUENCE_H
#define KELVO_SCENES_ENTITYFROMSEQUENCE_H

#include <string>

#include "core/files/Fetcher.h"
#include "scenes/FileView.h"
#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class EntityFromSequence : public Scene, public Fetcher,
                           public Responder<FileView>
{
public:
	EntityFromSequence(Scene *parent);
	virtual ~EntityFromSequence();

	virtual void setup();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);

	void makePeptide(std::string sequence);
	// The FASTA file chosen from the file list: its sequences to choose
	// from.
	virtual void sendObject(std::string tag, void *object);
protected:
	virtual std::string toURL(std::string accession);
	virtual void processResult(std::string reply);
	virtual void handleError();
private:
	void fetchAccession(std::string accession);
};

#endif
