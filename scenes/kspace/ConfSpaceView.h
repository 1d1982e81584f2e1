// The scene that shows the molecules of one entity as points of a Kelvo
// space of one data kind. Around the cloud: the tree of spaces, the rules'
// legends, and buttons for the rules, the axes menu and (once routes exist)
// the paths menu. The user selects and groups molecules, applies rules,
// reorients the axes, folds unrefined molecules in and opens per-molecule
// scenes from here.
//
// The scene owns none of the spaces: they live in the saved-space record
// it was opened on, so that reopening finds them again. It borrows the
// current item's cloud and axes while it shows them, and owns only the
// origin axes. Main thread only; leaving stops the search threads of the
// axes it shows.
#ifndef KELVO_SCENES_KSPACE_CONFSPACEVIEW_H
#define KELVO_SCENES_KSPACE_CONFSPACEVIEW_H

#include <map>
#include <memory>
#include <string>

#include "scenes/kspace/ConfType.h"
#include "toolkit/IndexResponseView.h"
#include "toolkit/Mouse3D.h"

class Axes;
class ClusterSVD;
class ClusterView;
class Entity;
class HasMetadata;
class KelvoSpaceItem;
class LineGroup;
class Metadata;
class Model;
class Rule;
class SavedSpace;

class ConfSpaceView : public Mouse3D, public IndexResponseView
{
public:
	ConfSpaceView(Scene *previous, Entity *entity, SavedSpace &saved);
	virtual ~ConfSpaceView();

	virtual void mouseMoveEvent(double x, double y)
	{
		Mouse3D::mouseMoveEvent(x, y);
	}

	virtual void setup();
	virtual void refresh();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void interactedWithNothing(bool left, bool hover);
	virtual void sendSelection(float top, float left, float bottom,
	                           float right, bool inverse);

	using IndexResponseView::removeResponder;

	void addGuiElements();
	void switchView();
	void showCurrentCluster();
	void prepareModelMenu(HasMetadata *molecule);
	void prepareEmptySpaceMenu();
	void reorientToPolymer(HasMetadata *molecule);
	Axes *createReference(HasMetadata *molecule);
	void applyRule(const Rule &rule);
	void applyRules();
	void chooseGroup(const Rule *rule, bool inverse);
	void executeSubset(float min, float max);
	void grabSelection(bool inverse);
	void askToFoldIn(int count);

	/* What the items tell the scene */

	// Shows the item's cloud and axes in place of those shown.
	void showItem(KelvoSpaceItem *item);
	// Stops showing the cloud and axes shown.
	void detachShown();
	void attachAxes(Axes *axes);
	void detachAxes(Axes *axes);
	// The item (or an ancestor of the current one) is about to go; up is
	// the space to show instead.
	void itemGoing(KelvoSpaceItem *item, KelvoSpaceItem *up);
	void forgetItem(KelvoSpaceItem *item);

	// The rules and groups read this table.
	Metadata *metadata() const;

	const Rule *colourRule() const
	{
		return _colourRule;
	}

	bool waitingForMolecule() const
	{
		return _waitForMolecule;
	}

	KelvoSpaceItem *root() const
	{
		return _root;
	}

	KelvoSpaceItem *current() const
	{
		return _current;
	}

	ClusterView *shownView() const
	{
		return _shownView;
	}

	Axes *shownAxes() const
	{
		return _shownAxes;
	}

	Axes *originAxes() const
	{
		return _origin;
	}

	LineGroup *tree() const
	{
		return _tree;
	}

	Entity *entity() const
	{
		return _entity;
	}

	int unrefinedCount() const
	{
		return _unrefined;
	}

	kelvo::ConfType type = kelvo::Torsions;

	// Set once a route has been made in this run.
	static bool _madePaths;

	// The root kept for the scene's entity and kind, or null.
	KelvoSpaceItem *savedSpace() const;
	// Keeps the root for that pair; an earlier root of the pair is freed,
	// and null only frees it.
	void setSavedSpace(KelvoSpaceItem *item);

	// The earlier edition keeps the roots of the spaces the entity hub
	// opens here, owned, instead of in the hub's record. Kept for one run.
	static std::map<Entity *, std::map<kelvo::ConfType, KelvoSpaceItem *> >
	    _savedSpaces;
	// Frees the kept roots of the entity, or of all with null (before the
	// drawing context goes).
	static void forgetSavedSpaces(Entity *entity);
private:
	// Whether this scene keeps its spaces in _savedSpaces.
	bool keepsSpacesHere() const;

	// A root of the scene's entity and kind, not yet saved or shown.
	KelvoSpaceItem *newRoot();
	void showTree();
	void addButtons();
	void redraw();
	void removeOrigin();
	HasMetadata *moleculeOf(Button *button) const;
	// The model of the molecule a menu was opened on, or null.
	Model *modelOf(Button *button) const;

	SavedSpace &_saved;
	KelvoSpaceItem *_root = nullptr;
	// Made by setup, with its table read, until switchView takes it.
	std::unique_ptr<KelvoSpaceItem> _newRoot;
	KelvoSpaceItem *_current = nullptr;
	LineGroup *_tree = nullptr;
	Entity *_entity = nullptr;
	int _unrefined = 0;
	ClusterView *_shownView = nullptr;
	Axes *_shownAxes = nullptr;
	Axes *_origin = nullptr;
	const Rule *_colourRule = nullptr;
	bool _waitForMolecule = false;
	bool _shownPaths = false;
	bool _buttonsAdded = false;
	bool _foldingIn = false;
};

#endif
