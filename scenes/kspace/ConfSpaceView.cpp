/*
 * Shows the tree of Kelvo-space items of one entity, one item at a time, with its cloud, axes,
 * rules and legends. setup either asks about unrefined molecules or goes straight to refresh,
 * which builds the view the first time and reattaches it later. Menus and dialogs answer through
 * tags to buttonPressed; branching there changes _current and calls redraw, which lets switchView
 * attach the new item and applyRules paint it. The items outlive the scene in a store of saved
 * spaces, so the scene detaches their views and axes and does not delete them.
 */
#include "scenes/kspace/ConfSpaceView.h"

#include <iostream>
#include <stdexcept>

#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/files/PathRecords.h"
#include "display/ColourLegend.h"
#include "scenes/AddModel.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/AxesMenu.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/IconLegend.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/LineSeries.h"
#include "scenes/kspace/RulesMenu.h"
#include "scenes/kspace/SavedSpace.h"
#include "scenes/SerialRefiner.h"
#include "scenes/LoopyDisplay.h"
#include "scenes/SetupRefinement.h"
#include "scenes/paths/PathsDetail.h"
#include "scenes/paths/PathsMenu.h"
#include "scenes/protons/ProtonNetworkView.h"
#include "scenes/edition.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/ImageButton.h"
#include "toolkit/LineGroup.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/Window.h"

bool ConfSpaceView::_madePaths = false;
std::map<Entity *, std::map<kelvo::ConfType, KelvoSpaceItem *> >
    ConfSpaceView::_savedSpaces;

// The address is compared, not the content: just the shared default record gives way to the map
// kept by this class.
bool ConfSpaceView::keepsSpacesHere() const
{
	// Scenes opened on records of their own (paths, loops) keep using them.
	return edition_hooks().earlierScenes && &_saved == &SavedSpace::_defaultSpace;
}

KelvoSpaceItem *ConfSpaceView::savedSpace() const
{
	if (!keepsSpacesHere())
	{
		return _saved.load(_entity, type);
	}
	auto it = _savedSpaces.find(_entity);
	if (it == _savedSpaces.end())
	{
		return nullptr;
	}
	auto jt = it->second.find(type);
	return jt == it->second.end() ? nullptr : jt->second;
}

// Stores the root for this entity and type; null forgets it. In the map kept here, a different
// root already in the slot is deleted, so nothing may still point into the old tree.
void ConfSpaceView::setSavedSpace(KelvoSpaceItem *item)
{
	if (!keepsSpacesHere())
	{
		if (item != nullptr)
		{
			_saved.save(item, _entity, type);
		}
		else
		{
			_saved.drop(_entity, type);
		}
		return;
	}
	KelvoSpaceItem *&slot = _savedSpaces[_entity][type];
	// Saving the same root again must not delete it.
	if (slot != nullptr && slot != item)
	{
		delete slot;
		Item::resolveDeletions();
	}
	slot = item;
	if (item == nullptr)
	{
		// The lookup above created the slot if there was none, so it is erased and no null entry
		// stays behind.
		_savedSpaces[_entity].erase(type);
	}
}

// Deletes the saved trees of one entity, or of all entities when given null.
void ConfSpaceView::forgetSavedSpaces(Entity *entity)
{
	for (auto it = _savedSpaces.begin(); it != _savedSpaces.end();)
	{
		if (entity != nullptr && it->first != entity)
		{
			++it;
			continue;
		}
		for (auto &pair : it->second)
		{
			delete pair.second;
		}
		// erase returns the next position, so the loop advances in the skipping branch only.
		it = _savedSpaces.erase(it);
	}
	Item::resolveDeletions();
}

ConfSpaceView::ConfSpaceView(Scene *previous, Entity *entity,
                             SavedSpace &saved)
: Scene(previous), Mouse2D(previous), Mouse3D(previous),
  IndexResponseView(previous), _saved(saved), _entity(entity)
{
	shiftToCentre(glm::vec3(0.f), 10);
}

// The tree stays in its store for a later scene; here it is only cut loose. Shown objects are
// detached while the responder lists still exist, and the root drops its pointer to this scene
// before that goes stale.
ConfSpaceView::~ConfSpaceView()
{
	detachShown();
	removeOrigin();
	if (_root != nullptr)
	{
		_root->setConfView(nullptr);
	}
	clearResponders();
	Item::resolveDeletions();
}

void ConfSpaceView::doThings()
{
	// Back from folding the unrefined molecules in: a space saved before
	// lacks them, so it is built afresh.
	if (_foldingIn && Window::_current == this)
	{
		// Cleared first, so the rebuild happens once per return.
		_foldingIn = false;
		// The shown view and axes belong to the old tree, so they leave the scene before that tree
		// can be deleted below.
		detachShown();
		_root = _current = nullptr;
		// With _root null this only takes the old line group away, which must happen before the
		// items it was built from go.
		showTree();
		setSavedSpace(nullptr);
		refresh();
	}
	Scene::doThings();
}

void ConfSpaceView::setup()
{
	_selectionAllowed = true;
	size_t count = _entity ? _entity->unrefinedInstanceCount() : 0;
	// A space opened afresh reads its table while the picking targets are
	// made.
	auto targets = [this] { IndexResponseView::setup(); };
	if (count == 0 && _root == nullptr && savedSpace() == nullptr)
	{
		// Held in _newRoot until switchView takes it over. The picking targets are passed along as
		// a function to be run with the reading; in the other branch they are made directly.
		_newRoot.reset(newRoot());
		_newRoot->readStartingGroup(targets);
	}
	else
	{
		targets();
	}

	std::cout << "Entity " << (_entity ? _entity->name() : "") << ": "
	          << count << std::endl;
	if (count > 0)
	{
		_unrefined = (int)count;
		// The space is not built yet: refresh is called once the questions are answered, or after
		// the refiner returns.
		askToFoldIn((int)count);
	}
	else
	{
		refresh();
	}

	// refresh goes back to the previous scene when it fails, and a scene on its way out needs no
	// title.
	if (_leaving)
	{
		return;
	}
	Text *name = new Text(_entity ? _entity->name() : "", Font::Thin);
	name->setCentre(0.5, 0.8);
	addObject(name);
}

// A record of its own may bring its own metadata; without that, and for spaces kept here, the
// master table serves.
Metadata *ConfSpaceView::metadata() const
{
	Metadata *m = keepsSpacesHere() ? nullptr : _saved.associatedMetadata();
	return m != nullptr ? m : Metadata::master();
}

// Reattaches the shown view if there is one and otherwise builds everything, then paints the
// rules. A runtime error from any of these steps closes the scene, so its message is put on the
// parent, where it can still be read.
void ConfSpaceView::refresh()
{
	try
	{
		if (_shownView != nullptr && _root != nullptr && _current != nullptr)
		{
			_root->setConfView(this);
			_current->attachExisting(this);
			_shownView->refresh();
		}
		else
		{
			addGuiElements();
		}
		applyRules();

		// Tried at every refresh, since paths may turn up while the scene is open; _shownPaths
		// keeps the button from being added twice.
		if (!_shownPaths && _madePaths &&
		    PathManager::manager()->objectCount() > 0)
		{
			_shownPaths = true;
			ImageButton *paths = new ImageButton("assets/images/map.png", this);
			paths->resize(0.09);
			paths->setRight(0.97, 0.35);
			paths->setReturnTag("paths");
			addObject(paths);
			Text *caption = new Text("pathfinding", Font::Thin);
			caption->resize(0.6);
			caption->setCentre(0.94, 0.41);
			addObject(caption);
		}
	}
	catch (const std::runtime_error &e)
	{
		Scene *parent = previous();
		if (parent != nullptr)
		{
			parent->setModal(new BadChoice(parent, e.what()));
		}
		back();
	}
}

// switchView has to come before applyRules, which does nothing without a shown view, and before
// showTree, which needs the root.
void ConfSpaceView::addGuiElements()
{
	deleteTemps();
	switchView();
	applyRules();
	showTree();
	addButtons();
}

void ConfSpaceView::addButtons()
{
	// Buttons are permanent objects, unlike the temporary legends, so they are added once.
	if (_buttonsAdded)
	{
		return;
	}
	_buttonsAdded = true;

	struct Spot
	{
		const char *image;
		float scale, y;
		const char *tag, *caption;
		float cx, cy;
	};
	const Spot spots[] = {
	    {"assets/images/palette.png", 0.1f, 0.09f, "rules", "rules", 0.96f,
	     0.15f},
	    {"assets/images/axes.png", 0.1f, 0.22f, "axes", "axes", 0.96f, 0.28f},
	};
	for (const Spot &s : spots)
	{
		ImageButton *b = new ImageButton(s.image, this);
		b->resize(s.scale);
		b->setRight(0.97, s.y);
		b->setReturnTag(s.tag);
		addObject(b);

		Text *caption = new Text(s.caption, Font::Thin);
		caption->resize(0.6);
		caption->setRight(s.cx, s.cy);
		addObject(caption);
	}
}

KelvoSpaceItem *ConfSpaceView::newRoot()
{
	KelvoSpaceItem *root = new KelvoSpaceItem(_entity);
	root->setKind(type);
	root->setMetadataSource(metadata());
	return root;
}

// Settles the root first (a saved one, the one begun in setup, or a new one), then the current
// item, and attaches that item's view if it is not on screen already.
void ConfSpaceView::switchView()
{
	if (_root == nullptr)
	{
		KelvoSpaceItem *saved = savedSpace();
		if (saved != nullptr)
		{
			_root = saved;
			_current = _root;
			_root->attachExisting(this);
		}
		else
		{
			// release hands the item over, so the unique_ptr will not delete a tree that the store
			// now keeps.
			_root = _newRoot ? _newRoot.release() : newRoot();
			// Stored before makeView, so that the root is not lost if making the view throws.
			setSavedSpace(_root);
			_current = _root;
			_root->makeView(this);
		}
		_current = _root;
	}

	// The current item may have been deleted since the last drawing; the root takes its place.
	if (_current == nullptr || _current->isDeleted())
	{
		_current = _root;
	}

	// Already on screen: returning here also leaves the camera where the user put it.
	if (_current->view() != nullptr && _current->view() == _shownView)
	{
		return;
	}

	_current->attachExisting(this);
	// Read anew after attaching, since showItem replaces _shownView. An empty cloud has no centre
	// worth moving to.
	if (_shownView != nullptr && _shownView->pointCount() > 0)
	{
		shiftToCentre(_shownView->centroid(), 0);
	}
}

void ConfSpaceView::showCurrentCluster()
{
	redraw();
}

// Puts one item's view and axes on screen. A different view takes the old axes with it; if the
// view stays and only the axes differ, just those are swapped.
void ConfSpaceView::showItem(KelvoSpaceItem *item)
{
	ClusterView *view = item->view();
	if (_shownView != view)
	{
		detachShown();
	}
	else if (_shownAxes != item->axes() && _shownAxes != nullptr)
	{
		detachAxes(_shownAxes);
	}

	_current = item;
	_shownView = view;
	if (view != nullptr)
	{
		// Showing an item twice must not add its view or its responder a second time.
		if (!hasObject(view))
		{
			addObject(view);
			addIndexResponder(view);
		}
		view->setScene(this);
		// The axes may have been changed while the view was off screen, so its points are moved to
		// their present places.
		view->updatePoints();
	}
	attachAxes(item->axes());
}

void ConfSpaceView::attachAxes(Axes *axes)
{
	if (axes == nullptr)
	{
		return;
	}
	_shownAxes = axes;
	axes->setScene(this);
	if (!hasObject(axes))
	{
		addObject(axes);
		addIndexResponder(axes);
	}
	axes->refreshAxes();
}

// Undoes attachAxes without deleting: the axes are stopped, taken out of drawing and picking, and
// lose their pointer to this scene.
void ConfSpaceView::detachAxes(Axes *axes)
{
	if (axes == nullptr)
	{
		return;
	}
	axes->stop();
	if (hasObject(axes))
	{
		removeObject(axes);
	}
	IndexResponseView::removeResponder(axes);
	axes->setScene(nullptr);
	// Other axes than the shown ones may be passed, and then the shown ones stay recorded.
	if (_shownAxes == axes)
	{
		_shownAxes = nullptr;
	}
}

void ConfSpaceView::detachShown()
{
	if (_shownView != nullptr)
	{
		// The inversion thread is joined before the view leaves the scene, so a detached view has
		// none running.
		_shownView->waitForInvert();
		if (hasObject(_shownView))
		{
			removeObject(_shownView);
		}
		IndexResponseView::removeResponder(_shownView);
		_shownView->setScene(nullptr);
		_shownView = nullptr;
	}
	detachAxes(_shownAxes);
}

// Moves the current item out of a branch about to go. With root, A and its child B, and B shown,
// removing A with the root as its parent makes the root current.
void ConfSpaceView::itemGoing(KelvoSpaceItem *item, KelvoSpaceItem *up)
{
	if (_current == item || (_current && _current->hasAncestor(item)))
	{
		_current = up ? up : _root;
	}
}

// Drops each pointer this scene holds to the item, its view and its axes. The axes are tested on
// their own, because they can be on screen when the item's view is not.
void ConfSpaceView::forgetItem(KelvoSpaceItem *item)
{
	if (item->view() != nullptr && item->view() == _shownView)
	{
		detachShown();
	}
	if (item->axes() != nullptr && item->axes() == _shownAxes)
	{
		detachAxes(_shownAxes);
	}
	if (_current == item)
	{
		// If the root itself goes there is nothing to fall back on; null makes the next switchView
		// look for a root again.
		_current = (_root == item) ? nullptr : _root;
	}
	if (_root == item)
	{
		_root = nullptr;
	}
}

// Rebuilds the line group from the root each time instead of updating it. A root without children
// gets no tree, as there is nothing to choose between.
void ConfSpaceView::showTree()
{
	if (_tree != nullptr)
	{
		removeObject(_tree);
		Window::setDelete(_tree);
		_tree = nullptr;
	}
	if (_root == nullptr || _root->childCount() == 0)
	{
		return;
	}
	_tree = new LineGroup(_root, this);
	_tree->setLeft(0.02, 0.2);
	addObject(_tree);
}

// Called after _current has changed. The rule pointer and member lists belong to the previous
// painting and are dropped before the new view comes in.
void ConfSpaceView::redraw()
{
	_colourRule = nullptr;
	if (_shownView != nullptr)
	{
		_shownView->clearRuleMembers();
	}
	deleteTemps();
	switchView();
	applyRules();
	showTree();
}

// Icons and colours go to the cloud itself, while line series and colour legends are temporary
// objects, which the next applyRules removes.
void ConfSpaceView::applyRule(const Rule &rule)
{
	if (_shownView == nullptr)
	{
		return;
	}
	if (rule.type == Rule::ChangeIcon || rule.type == Rule::VaryColour)
	{
		_shownView->applyRule(rule);
	}
	if (rule.type == Rule::LineSeries)
	{
		addTempObject(new LineSeries(_shownView, rule));
	}
	if (rule.type == Rule::VaryColour)
	{
		ColourLegend *legend = new ColourLegend((Scheme)rule.scheme, false,
		                                        this);
		legend->setTitle(rule.header);
		legend->setLimits(rule.min, rule.max);
		legend->setCentre(0.5, 0.1);
		addTempObject(legend);
		// With several colour rules the last one applied wins, both here and in the points'
		// colours; the subset, matching and alignment commands refer to it.
		_colourRule = &rule;
	}
}

void ConfSpaceView::applyRules()
{
	if (_shownView == nullptr)
	{
		return;
	}
	// Each painting starts from a bare cloud. Without the clearing, colours of removed rules would
	// stay and membersForRule would list molecules twice.
	_shownView->reset();
	_colourRule = nullptr;
	_shownView->clearRuleMembers();
	deleteTemps();
	Metadata *m = metadata();
	IconLegend *legend = new IconLegend(this);
	if (m != nullptr)
	{
		// Taken by reference, because the rule's address is kept in _colourRule and in the view's
		// member lists, and the legend gets it too.
		for (const Rule &rule : m->ruler().rules())
		{
			applyRule(rule);
			legend->addRule(&rule);
		}
	}
	legend->makePoints();
	addTempObject(legend);
	// Last, so that the selection's colour covers those of the rules.
	_shownView->applySelected();
}

// The branching call returns the item to show next, and redraw then puts it on screen.
void ConfSpaceView::chooseGroup(const Rule *rule, bool inverse)
{
	if (_current == nullptr || rule == nullptr)
	{
		return;
	}
	_current = _current->branchFromRule(rule, inverse);
	redraw();
}

void ConfSpaceView::executeSubset(float min, float max)
{
	if (_current == nullptr || _colourRule == nullptr)
	{
		return;
	}
	// The rule has to be used before redraw, which resets _colourRule.
	_current = _current->branchFromRuleRange(_colourRule, min, max);
	redraw();
}

void ConfSpaceView::grabSelection(bool inverse)
{
	if (_current == nullptr)
	{
		return;
	}
	_current = _current->makeGroupFromSelected(inverse);
	redraw();
}

void ConfSpaceView::askToFoldIn(int count)
{
	std::string text = "Found " + std::to_string(count) +
	                   " unrefined molecules";
	size_t prolines = _entity ? _entity->unrefinedProlineCount() : 0;
	if (prolines > 0)
	{
		text += "\nincluding " + std::to_string(prolines) +
		        " with naughty prolines.\n";
	}
	else
	{
		text += ".\n";
	}
	text += "Refine torsion angles to atom positions\nnow?";
	// The answer comes back to buttonPressed as yes_fold_in or no_fold_in.
	setModal(new AskYesNo(this, text, "fold_in", this));
}

void ConfSpaceView::interactedWithNothing(bool left, bool hover)
{
	if (hover)
	{
		// Nothing under the mouse: no molecule's label either.
		if (_shownView != nullptr && _shownView->label() != nullptr)
		{
			// Point -1 stands for no molecule, so the view removes its label and does nothing
			// more.
			_shownView->interacted(-1, true, true);
		}
		return;
	}
	// _moving keeps the end of a drag from counting as a click: the menu opens, or shift-click
	// clears the selection, only if the mouse stood still.
	if (!left && !_moving)
	{
		prepareEmptySpaceMenu();
	}
	else if (left && shiftPressed() && !_moving && _shownView != nullptr)
	{
		_shownView->deselect();
		applyRules();
	}
}

void ConfSpaceView::sendSelection(float top, float left, float bottom,
                                  float right, bool inverse)
{
	// The conversions take x before y, so left goes before top; objectsInBox wants top first.
	convertToGLCoords(&left, &top);
	convertToGLCoords(&right, &bottom);
	convertGLToHD(left, top);
	convertGLToHD(right, bottom);
	std::set<int> found = objectsInBox(top, left, bottom, right);
	selectIndices(found, inverse);
	applyRules();
}

void ConfSpaceView::prepareModelMenu(HasMetadata *molecule)
{
	Menu *menu = new Menu(this, this, "");
	// The molecule travels with the menu, and moleculeOf gets it back from the pressed button.
	menu->setReturnObject(molecule);
	const bool earlier = edition_hooks().earlierScenes;
	menu->addOption("view details", earlier ? "view_model" : "view_object");
	menu->addOption("set as reference", "set_as_reference");
	menu->addOption("refinement setup", "refinement_setup");
	if (!earlier)
	{
		menu->addOption("proton network", "proton");
		menu->addOption("mutate", "mutate");
	}
	// The menu opens at the mouse, given as fractions of the window: x = 400 in a window 800 wide
	// gives 0.5.
	menu->setup(lastX() / windowWidth(), lastY() / windowHeight(), 1);
	setModal(menu);
}

void ConfSpaceView::prepareEmptySpaceMenu()
{
	Menu *menu = new Menu(this, this, "");
	if (_origin == nullptr)
	{
		menu->addOption("show origin", "show_origin");
	}
	// Covers the scene's own origin as well as the item's axes. With axes but no origin, the menu
	// offers both showing and hiding.
	if (_origin != nullptr || (_current && _current->axes() != nullptr))
	{
		menu->addOption("hide origin", "hide_origin");
	}
	if (_current != nullptr && _current->selectedCount() > 0)
	{
		menu->addOption("select group", "selection_group");
		menu->addOption("select inverse", "selection_inverse");
		menu->addOption("separate average", "selection_separate_average");
		menu->addOption("clear selection", "selection_clear");
	}
	if (_current != nullptr && _current->separateAverageCount() > 0)
	{
		menu->addOption("clear averages", "average_clear");
	}
	menu->setup(lastX() / windowWidth(), lastY() / windowHeight(), 1);
	setModal(menu);
}

// Ends the wait begun by choose_reorient_molecule: the click that ClusterView passes on here names
// the molecule, and the prompt is cleared.
void ConfSpaceView::reorientToPolymer(HasMetadata *molecule)
{
	if (_shownAxes == nullptr)
	{
		return;
	}
	setInformation("");
	_waitForMolecule = false;
	_shownAxes->reorient(-1, molecule);
}

Axes *ConfSpaceView::createReference(HasMetadata *molecule)
{
	if (_current == nullptr)
	{
		return nullptr;
	}
	return _current->createReference(molecule);
}

// The origin belongs to this scene, not to an item, so unlike the shown axes it is deleted here,
// after it has left drawing and picking.
void ConfSpaceView::removeOrigin()
{
	if (_origin == nullptr)
	{
		return;
	}
	_origin->stop();
	if (hasObject(_origin))
	{
		removeObject(_origin);
	}
	IndexResponseView::removeResponder(_origin);
	delete _origin;
	_origin = nullptr;
}

HasMetadata *ConfSpaceView::moleculeOf(Button *button) const
{
	if (button == nullptr)
	{
		return nullptr;
	}
	// The cast cannot check anything: the object must have been stored as a HasMetadata pointer,
	// as prepareModelMenu does. Buttons carrying a rule must not come here.
	return static_cast<HasMetadata *>(button->returnObject());
}

// Null for a missing button, for a molecule that is no Instance and for an instance without a
// model, so callers need a single test.
Model *ConfSpaceView::modelOf(Button *button) const
{
	Instance *instance = dynamic_cast<Instance *>(moleculeOf(button));
	return instance != nullptr ? instance->model() : nullptr;
}

// One chain of tags for buttons, menus and dialogs; the first match wins. The tag also tells what
// the button's return object is, a molecule or a rule. Whatever happens, the base class gets the
// tag at the end.
void ConfSpaceView::buttonPressed(std::string tag, Button *button)
{
	ObjectData *data = _current ? _current->data() : nullptr;

	if (tag == "show_origin" && _current != nullptr)
	{
		// Replaces an origin still on show, which would otherwise lose its only pointer.
		removeOrigin();
		_origin = new Axes(data, _current->cluster(), nullptr);
		_origin->setScene(this);
		addObject(_origin);
		addIndexResponder(_origin);
	}
	else if (tag == "hide_origin")
	{
		removeOrigin();
		if (_current != nullptr)
		{
			_current->deleteAxes();
		}
	}
	else if (tag == "selection_group" || tag == "selection_inverse")
	{
		grabSelection(tag == "selection_inverse");
	}
	else if (tag == "selection_clear" && _shownView != nullptr)
	{
		_shownView->deselect();
		applyRules();
	}
	else if (tag == "choose_reorient_molecule")
	{
		setInformation("choose molecule to reorient axis direction...");
		// From now on a left click on a point goes to reorientToPolymer.
		_waitForMolecule = true;
	}
	else if (tag == "choose_subset" && _colourRule != nullptr)
	{
		ChooseRange *range = new ChooseRange(this, "Focus on " +
		                                     _colourRule->header +
		                                     " subset:", "execute_subset",
		                                     this, true);
		range->setRange(_colourRule->min, _colourRule->max, 100);
		setModal(range);
	}
	else if (tag == "execute_subset")
	{
		ChooseRange *range = dynamic_cast<ChooseRange *>(button);
		if (range != nullptr)
		{
			float min = range->_min, max = range->_max;
			executeSubset(min, max);
			std::cout << "chosen " << min << " to " << max << std::endl;
		}
	}
	else if (tag == "choose_group" || tag == "choose_inverse")
	{
		const Rule *rule = button ? static_cast<const Rule *>(
		                                button->returnObject())
		                          : nullptr;
		chooseGroup(rule, tag == "choose_inverse");
	}
	else if (tag == "average_clear" && data != nullptr)
	{
		// Changing the averages alters what the decomposition rests on, so the inversion thread
		// has to finish first. The item is then marked for clustering before refresh brings it up
		// again.
		_shownView->waitForInvert();
		data->clearAverages();
		_current->markForClustering();
		refresh();
	}
	else if (tag == "selection_separate_average" && data != nullptr)
	{
		std::vector<HasMetadata *> chosen = _shownView->selectedMembers();
		_shownView->waitForInvert();
		data->setSeparateAverage(chosen);
		_current->markForClustering();
		refresh();
	}
	else if (tag == "separate_average" && data != nullptr)
	{
		const Rule *rule = button ? static_cast<const Rule *>(
		                                button->returnObject())
		                          : nullptr;
		// Fetched as a copy before refresh, because applyRules clears the member lists.
		std::vector<HasMetadata *> marked = _shownView->membersForRule(rule);
		_shownView->waitForInvert();
		data->setSeparateAverage(marked);
		_current->markForClustering();
		refresh();
	}
	else if (tag == "match_colour" && _colourRule != nullptr &&
	         _shownAxes != nullptr)
	{
		_shownAxes->backgroundPrioritise(_colourRule->header);
	}
	else if (tag == "align_axes")
	{
		setModal(new AskYesNo(this, "Prioritise PCA axes to best\nrepresent "
		                      "the colour legend?", "align_axes", this));
	}
	else if (tag == "yes_align_axes" && _colourRule != nullptr &&
	         _shownView != nullptr)
	{
		_shownView->prioritiseMetadata(_colourRule->header);
		applyRules();
	}
	else if ((tag == "yes_fold_in" || tag == "yes_use_unrefined") &&
	         _entity != nullptr)
	{
		SerialRefiner *refiner = new SerialRefiner(this, _entity);
		refiner->setRefineList(_entity->unrefinedModels());
		refiner->setJobType(tag == "yes_fold_in" ? kelvo::RefineModel
		                                         : kelvo::ExtractExisting);
		// Tells doThings to throw the saved space away and rebuild it once this scene is the
		// current one again.
		_foldingIn = true;
		refiner->show();
	}
	else if (tag == "no_fold_in")
	{
		// A second question follows the first refusal; its answers are yes_use_unrefined, which
		// goes to the refiner with another job type, and no_use_unrefined.
		setModal(new AskYesNo(this, "Use torsion angles without refinement? "
		                      "These torsion angles cannot \nbe used to "
		                      "recalculate structures. This will invalidate "
		                      "any \ndownstream processing but give a sneak "
		                      "peak of the Kelvo space.", "use_unrefined",
		                      this));
	}
	else if (tag == "no_use_unrefined")
	{
		// Both offers declined: the space is opened now, as setup put that off for the questions.
		refresh();
	}
	else if (tag == "mutate")
	{
		Polymer *polymer = dynamic_cast<Polymer *>(moleculeOf(button));
		// Covers a molecule that is no polymer as well as a failure in building the display;
		// either ends in a message and leaves this scene open.
		try
		{
			if (polymer == nullptr)
			{
				throw std::runtime_error("Only a polymer can have its loops rebuilt");
			}
			LoopyDisplay *display = new LoopyDisplay(this, polymer);
			display->show();
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
		}
	}
	else if (tag == "view_object" && dynamic_cast<Path *>(moleculeOf(button)))
	{
		try
		{
			(new PathsDetail(this, dynamic_cast<Path *>(moleculeOf(button))))->show();
		}
		catch (const std::runtime_error &err)
		{
			setModal(new BadChoice(this, err.what()));
		}
	}
	else if (((tag == "view_object" &&
	           dynamic_cast<Polymer *>(moleculeOf(button)) != nullptr) ||
	          tag == "view_model") && modelOf(button) != nullptr)
	{
		// The model's form, from which the space must not delete it.
		AddModel *form = new AddModel(this, modelOf(button));
		form->setDeletable(false);
		form->show();
	}
	else if (tag == "refinement_setup" && modelOf(button) != nullptr)
	{
		// The molecule also becomes the reference of the current item, as with set_as_reference,
		// before the setup scene opens.
		createReference(moleculeOf(button));
		SetupRefinement *setup = new SetupRefinement(this, *modelOf(button));
		setup->show();
	}
	else if (tag == "proton")
	{
		Model *model = modelOf(button);
		if (model == nullptr || model->filename().empty())
		{
			setModal(new BadChoice(this, "Only a molecule of a model's file "
			                             "has a proton network."));
		}
		else
		{
			// The view reads the file and builds the network itself.
			(new ProtonNetworkView(this, model->filename()))->show();
		}
	}
	else if (tag == "set_as_reference" && moleculeOf(button) != nullptr)
	{
		createReference(moleculeOf(button));
	}
	else if (tag == "paths")
	{
		(new PathsMenu(this, _entity, std::vector<PathGroup>()))->show();
	}
	else if (tag == "rules")
	{
		RulesMenu *menu = new RulesMenu(this, metadata());
		menu->setData(data);
		menu->show();
	}
	else if (tag == "axes" && _current != nullptr &&
	         _current->cluster() != nullptr)
	{
		AxesMenu *menu = new AxesMenu(this);
		menu->setCluster(_current->cluster());
		menu->setData(_current->data());
		menu->setEntityName(_entity ? _entity->name() : "");
		menu->show();
	}
	else if (tag.rfind("select_", 0) == 0)
	{
		Item *item = nullptr;
		{
			// Locked for the lookup alone and released before redraw.
			std::lock_guard<std::mutex> lock(Item::_tagMutex);
			auto it = Item::_tag2Item.find(tag.substr(7));
			if (it != Item::_tag2Item.end())
			{
				item = it->second;
			}
		}
		KelvoSpaceItem *k = dynamic_cast<KelvoSpaceItem *>(item);
		// An unknown tag, an item of another kind or a deleted one leads back to the root.
		_current = (k != nullptr && !k->isDeleted()) ? k : _root;
		redraw();
	}

	Scene::buttonPressed(tag, button);
}
