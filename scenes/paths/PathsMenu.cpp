/*
 * Lists groups of paths and turns a pressed line back into its group. getLine() writes the group's
 * index into the button tag, and groupFor() reads and checks it when the tag returns to
 * buttonPressed(), since the list can shrink in between. A single path opens its detail or its
 * route; a larger group opens a second PathsMenu with one path per group. _ownPaths separates the
 * two forms: the manager's list, rebuilt on refresh, and a given list, which alone fills _allPaths
 * and offers clustering.
 */
#include "scenes/paths/PathsMenu.h"

#include <algorithm>
#include <stdexcept>

#include "core/data/Metadata.h"
#include "core/data/PathData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/files/PathRecords.h"
#include "motion/PlausibleRoute.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/SavedSpace.h"
#include "scenes/edition.h"
#include "scenes/paths/MakeNewPaths.h"
#include "scenes/paths/PathsDetail.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

namespace
{
const char *const pathsCsvName = "path_params.csv";
const char *const noLongerThere = "These paths are no longer available.";
}

PathsMenu::PathsMenu(Scene *parent, Entity *entity,
                     const std::vector<PathGroup> &groups)
: ListView(parent), _entity(entity)
{
	if (!groups.empty())
	{
		_groups = groups;
		// The flat list serves prepareSpace(), which needs the paths of all groups together. It
		// stays empty in the form that reads the manager.
		for (const PathGroup &g : _groups)
		{
			_allPaths.insert(_allPaths.end(), g.begin(), g.end());
		}
	}
	else
	{
		// An empty argument selects this form, so a caller with no groups to show gets the
		// manager's list and not an empty menu.
		_ownPaths = true;
		preparePaths();
	}
	PathManager::manager()->setResponder(this);
}

PathsMenu::~PathsMenu()
{
	Responder<Manager<Path> >::detachFromSenders();
}

void PathsMenu::preparePaths()
{
	// Cleared first because the loop appends; a refresh would otherwise list each group twice.
	_groups.clear();
	for (auto &pair : PathManager::manager()->groupedPathsForEntity(_entity))
	{
		_groups.push_back(PathGroup(pair.second.begin(), pair.second.end()));
	}
}

void PathsMenu::setup()
{
	addTitle("Paths menu");
	if (!edition_hooks().earlierScenes)
	{
		TextButton *menu = new TextButton("Menu", this);
		menu->setReturnTag("menu");
		menu->setRight(0.9, 0.1);
		addObject(menu);
	}
	ListView::setup();
}

void PathsMenu::refresh()
{
	if (_ownPaths)
	{
		preparePaths();
	}
	ListView::refresh();
}

size_t PathsMenu::lineCount()
{
	// The extra line is "Make new path", which only the manager's list has.
	return _groups.size() + (_ownPaths ? 1 : 0);
}

Renderable *PathsMenu::getLine(int i)
{
	Box *line = new Box();
	if (_ownPaths && i == 0)
	{
		TextButton *make = new TextButton("Make new path", this);
		make->setReturnTag("make_new");
		make->setLeft(0, 0);
		line->addObject(make);
		return line;
	}

	int k = _ownPaths ? i - 1 : i;
	const PathGroup &group = _groups[k];
	// A line must still be returned for an empty group, and front() below needs at least one path.
	if (group.empty())
	{
		return line;
	}
	Path *first = group.front();
	std::string text = group.size() == 1 ? first->id()
	                   : first->desc() + " (" + std::to_string(group.size()) + " paths)";
	TextButton *button = new TextButton(text, this);
	button->setReturnTag("path_" + std::to_string(k));
	button->setLeft(0, 0);
	line->addObject(button);

	// The eye opens a route directly, so it is offered only where the line stands for exactly one
	// path.
	if (group.size() == 1)
	{
		ImageButton *eye = new ImageButton("assets/images/eye.png", this);
		eye->resize(0.06);
		eye->setReturnTag("view_" + std::to_string(k));
		eye->setRight(0.6, 0);
		line->addObject(eye);
	}
	return line;
}

PathGroup *PathsMenu::groupFor(const std::string &tag, const std::string &prefix)
{
	std::string rest = Button::tagEnd(tag, prefix);
	// std::stoul would throw on text without a leading number and would quietly accept trailing
	// letters, so only pure digits get through.
	if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos)
	{
		return nullptr;
	}
	size_t k = std::stoul(rest);
	// The index was written when the line was drawn. If purges have since cut the list from 5
	// groups to 4, "path_4" finds nothing here. The pointer returned is good only until _groups
	// next changes.
	if (k >= _groups.size() || _groups[k].empty())
	{
		return nullptr;
	}
	return &_groups[k];
}

void PathsMenu::viewRoute(PathGroup *group)
{
	Path *path = group->front();
	PlausibleRoute *route = nullptr;
	try
	{
		route = path->toRoute();
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}
	RouteExplorer *explorer = new RouteExplorer(this, route);
	explorer->setPathToReplace(path);
	explorer->show();
}

void PathsMenu::openPath(PathGroup *group)
{
	if (group->size() == 1)
	{
		PathsDetail *detail = nullptr;
		try
		{
			// The constructor measures the path and throws when its route cannot be rebuilt.
			// show() stays outside the try block, so only that failure is handled here.
			detail = new PathsDetail(this, group->front());
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
			return;
		}
		detail->show();
		return;
	}

	std::vector<PathGroup> singles;
	for (Path *p : *group)
	{
		// A group of 3 paths becomes 3 groups of one, so the new menu gives each path its own line
		// and eye button. The list is not empty, so that menu does not turn to the manager.
		singles.push_back(PathGroup{p});
	}
	(new PathsMenu(this, _entity, singles))->show();
}

void PathsMenu::buttonPressed(std::string tag, Button *button)
{
	if (tag == "make_new")
	{
		(new MakeNewPaths(this, _entity))->show();
	}
	else if (tag.rfind("view_", 0) == 0 || tag.rfind("path_", 0) == 0)
	{
		bool view = tag.rfind("view_", 0) == 0;
		PathGroup *group = groupFor(tag, view ? "view_" : "path_");
		if (group == nullptr)
		{
			setModal(new BadChoice(this, noLongerThere));
		}
		else if (view)
		{
			viewRoute(group);
		}
		else
		{
			openPath(group);
		}
	}
	else if (edition_hooks().earlierScenes &&
	         (tag == "menu" || tag == "menu_cluster_paths"))
	{
		// The earlier form has no menu.
	}
	else if (tag == "menu")
	{
		Menu *menu = new Menu(this, this, "menu");
		if (!_ownPaths)
		{
			menu->addOption("Cluster paths", "cluster_paths");
		}
		menu->setup(dynamic_cast<Renderable *>(button), 1);
		setModal(menu);
	}
	else if (tag == "menu_cluster_paths")
	{
		try
		{
			prepareSpace();
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
		}
	}
	ForwardBackward::buttonPressed(tag, button);
}

void PathsMenu::respond()
{
	if (_ownPaths)
	{
		requestRefresh();
	}
}

void PathsMenu::sendObject(std::string tag, void *object)
{
	if (tag != "purged_path")
	{
		return;
	}
	// The address is only compared: the path it named is gone.
	Path *gone = static_cast<Path *>(object);
	auto drop = [this, gone]()
	{
		for (auto it = _groups.begin(); it != _groups.end();)
		{
			// std::remove only moves the kept paths forward; erase then cuts off the rest. Groups
			// left empty are dropped, which moves the later groups down one index. The iterator
			// continues from what erase returns because the old one is invalid.
			it->erase(std::remove(it->begin(), it->end(), gone), it->end());
			it = it->empty() ? _groups.erase(it) : it + 1;
		}
		// The flat list must lose the path too, or prepareSpace() would reach for it through a
		// dangling pointer.
		_allPaths.erase(std::remove(_allPaths.begin(), _allPaths.end(), gone),
		                _allPaths.end());
	};
	if (Window::onMainThread())
	{
		drop();
	}
	else
	{
		addMainThreadJob(drop);
	}
}

void PathsMenu::prepareSpace()
{
	if (_allPaths.empty() || _allPaths.front()->start == nullptr)
	{
		throw std::runtime_error(noLongerThere);
	}
	if (!_saved)
	{
		_saved.reset(new SavedSpace());
	}
	Entity *entity = _allPaths.front()->start->entity();
	std::unique_ptr<Metadata> metadata(_allPaths.prepareMetadata());

	KelvoSpaceItem *item = _saved->load(_entity, kelvo::Paths);
	// A stored space is reused only when it holds as many objects as there are paths now. One with
	// 12 objects is rebuilt after a purge leaves 11 paths.
	if (item == nullptr || item->data() == nullptr ||
	    item->data()->objects().size() != _allPaths.size())
	{
		PathData *table = _allPaths.preparePathData();
		if (table == nullptr)
		{
			throw std::runtime_error(noLongerThere);
		}
		table->write_data(pathsCsvName);
		item = new KelvoSpaceItem(entity);
		item->setKind(kelvo::Paths);
		item->setData(table);
		item->prepareCluster();
		_saved->save(item, _entity, kelvo::Paths);
	}
	_saved->addAssociatedMetadata(metadata.get());
	item->setMetadataSource(_saved->associatedMetadata());

	ConfSpaceView *view = new ConfSpaceView(this, _entity, *_saved);
	view->type = kelvo::Paths;
	view->show();
}
