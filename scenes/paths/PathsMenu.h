// The paged list of the stored paths of one entity, one line per pair of
// start and end instance. From it the user makes a new path, opens one
// path's detail or its route, opens the paths of one pair as a list of
// their own, and lays the paths of one pair out as a Kelvo space.
//
// Opened without groups the menu lists the path manager's paths of the
// entity and follows the manager's changes; opened with groups it shows
// those, less the paths that are purged meanwhile. Main thread only; the
// manager's notifications only mark the list for refresh.
#ifndef KELVO_SCENES_PATHS_PATHSMENU_H
#define KELVO_SCENES_PATHS_PATHSMENU_H

#include <memory>
#include <string>
#include <vector>

#include "core/entities/Manager.h"
#include "motion/PathGroup.h"
#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class Entity;
class Path;
class SavedSpace;

class PathsMenu : public ListView, public Responder<Manager<Path> >
{
public:
	PathsMenu(Scene *parent, Entity *entity, const std::vector<PathGroup> &groups);
	~PathsMenu() override;

	void preparePaths();
	void setup() override;
	void refresh() override;
	size_t lineCount() override;
	Renderable *getLine(int i) override;
	void buttonPressed(std::string tag, Button *button) override;
	void respond() override;
	void sendObject(std::string tag, void *object) override;
	void prepareSpace();

	const std::vector<PathGroup> &groups() const
	{
		return _groups;
	}

	SavedSpace *savedSpace() const
	{
		return _saved.get();
	}
private:
	// The group behind a line's tag, or null when the list changed since.
	PathGroup *groupFor(const std::string &tag, const std::string &prefix);
	void viewRoute(PathGroup *group);
	void openPath(PathGroup *group);

	Entity *_entity = nullptr;
	std::vector<PathGroup> _groups;
	PathGroup _allPaths;
	bool _ownPaths = false;
	std::unique_ptr<SavedSpace> _saved;
};

#endif
