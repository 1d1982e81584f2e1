// What the earlier edition's program puts in place of the current scenes'
// own forms. The current program leaves every hook empty; the earlier one
// fills them once, before its window is set up. Main thread only.
#ifndef KELVO_SCENES_EDITION_H
#define KELVO_SCENES_EDITION_H

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AtomContent;
class Axes;
class Button;
class ChooseHeader;
class ClusterView;
class ChooseHeaderValue;
class Diffraction;
class Entity;
class KelvoSpaceItem;
class Menu;
class Metadata;
class ObjectData;
class Refinement;
class Renderable;
class Rule;
class Scene;

struct EditionHooks
{
	// The earlier forms of the shared scenes: two Kelvo-space kinds (no
	// B factors), and a molecule menu without proton network or mutation
	// whose details entry is "view_model"; a space's metadata rows name
	// each molecule under "molecule".
	bool earlierScenes = false;
	// The file list's title.
	std::string fileListTitle = "Kelvo file system";
	// Shows a file's atoms in a display of the edition's own, which takes
	// them; empty: the current display.
	std::function<void(Scene *parent, AtomContent *atoms)> showAtoms;
	// Shows a file's reflections likewise; the display takes the data.
	std::function<void(Scene *parent, Diffraction *data)> showReflections;
	// Adds the edition's own buttons to the main menu.
	std::function<void(Scene *menu)> addMenuButtons;
	// Answers a main-menu press the edition handles itself.
	std::function<bool(Scene *menu, const std::string &tag)> menuPressed;
	// Called each time a Kelvo-space item has been laid out; the edition
	// then writes the item's data itself (the shared scenes do not).
	std::function<void(KelvoSpaceItem *item)> spaceItemClustered;
	// A Kelvo-space item's point cloud; empty: the current cloud.
	std::function<ClusterView *()> clusterView;
	// Fills a clicked arrow's menu whole; false leaves it to the shared
	// entries.
	std::function<bool(Axes *axes, Menu *menu)> arrowMenu;
	// Header and value choosers filled from the entity the opener works
	// on, in place of its table and data group; empty: the current ones.
	std::function<ChooseHeader *(Scene *parent, Entity *entity)> headerChooser;
	std::function<ChooseHeaderValue *(Scene *parent, Rule &rule,
	                                  Entity *entity)> valueChooser;
	// Shows and starts the view of a single-model refinement, which sets
	// `running` while its thread runs; empty: the current view.
	std::function<void(Scene *parent, std::shared_ptr<Refinement> refinement,
	                   std::shared_ptr<std::atomic<bool> > running)> watchRefinement;
	// Shows a table's metadata summary, which takes a table that is not the
	// master table; empty: the current summary.
	std::function<void(Scene *parent, Metadata *table)> showMetadata;
	// Choosable buttons in place of tick boxes, reporting their tags to the
	// scene: a group of (text, tag) options that keeps the one pressed last
	// chosen, `chosen` ticked at the start, laid out by (size, x, y, w, h);
	// and a lone choice that toggles on each press. While the scene handles
	// a press, `wasChosen` gives the choice's state before it. Empty: the
	// scenes' tick boxes.
	std::function<Renderable *(Scene *scene,
	    const std::vector<std::pair<std::string, std::string> > &options,
	    const std::string &chosen, std::array<float, 5> layout)> choiceGroup;
	std::function<Renderable *(Scene *scene, const std::string &text,
	                           const std::string &tag, bool chosen)> loneChoice;
	std::function<bool(Button *pressed)> wasChosen;
	// Chooses the option of a group made by `choiceGroup` whose tag this
	// is, and no other.
	std::function<void(Renderable *group, const std::string &tag)> choose;
};

// The entity of a data group's first molecule, or null.
Entity *entity_of_data(ObjectData *data);

EditionHooks &edition_hooks();

#endif
