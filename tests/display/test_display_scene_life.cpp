// The display while its atoms move, and its units' lifetimes.
#include "gui_support.h"
#include "test_display_scene_support.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/BondTorsion.h"
#include "core/engine/PositionRefinery.h"
#include "core/entities/Entity.h"
#include "core/entities/Model.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/model_display.h"
#include "maps/ArbitraryMap.h"
#include "toolkit/TextButton.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// A checksum of what the window shows.
unsigned long frameSum()
{
	unsigned long sum = 0;
	for (unsigned char c : Frame::grab().px)
	{
		// Multiplying before adding makes the sum depend on the order of the bytes, so the same
		// colours in other places give another value. Overflow wraps, which is well defined for an
		// unsigned type.
		sum = sum * 31 + c;
	}
	return sum;
}

// Mean over the group of how far the derived positions lie from the initial ones. The group must
// not be empty, since the sum is divided by its size.
float meanDistanceToDeposit(AtomGroup *g)
{
	float sum = 0;
	for (Atom *a : g->atomVector())
	{
		sum += glm::length(a->derivedPosition() - a->initialPosition());
	}
	return sum / g->size();
}

// Searches by caption rather than by tag, because a click changes the return tag and leaves the
// caption alone. Returns null if the display has no such button.
TextButton *tieButtonOf(Display *d)
{
	for (Renderable *r : d->objects())
	{
		TextButton *b = dynamic_cast<TextButton *>(r);
		if (b != nullptr && b->text() == "Tie up with bonds")
		{
			return b;
		}
	}
	return nullptr;
}

struct CountingResponder : public Responder<Display>
{
	~CountingResponder()
	{
		// Done here, while the whole responder still exists, so that no sender keeps a pointer to
		// it afterwards.
		detachFromSenders();
	}

	void respond() override
	{
		calls++;
	}

	int calls = 0;
};

struct CountedMap : public ArbitraryMap
{
	~CountedMap()
	{
		deleted++;
	}

	// Static, so the count can still be read after the map it counts is gone.
	static int deleted;
};

int CountedMap::deleted = 0;

class PostProcessed : public Display
{
public:
	// Scene and Mouse2D are virtual bases, so this most derived class has to initialise them
	// itself; the initialisers in Display are skipped for them.
	PostProcessed(Scene *parent, bool post) : Scene(parent), Mouse2D(parent),
	  Display(parent)
	{
		_postProcessing = post;
	}

	unsigned int pingPong() const
	{
		return _pingPongFbo[0];
	}
};
}

TEST(DisplayMotion, TiedUpThenRefinedAtomsMoveOnScreenAndSettleWithoutUploads)
{
	Model model;
	model.setFilename(structure("1ubi.pdb"));
	gui::freshScene();
	Display *d = show_model(Window::_current, &model);
	AtomGroup *g = d->units()[0]->atoms;
	GuiAtom *drawing = d->units()[0]->guiAtoms;
	// Every torsion set off by 10 degrees, alternately up and down.
	int i = 0;
	for (BondTorsion *t : g->bondTorsions())
	{
		// The first torsion has i = 0 and gets +10, the second -10, and so on, so neighbouring
		// changes in the list do not add up in one direction.
		t->setValue(t->value() + (i++ % 2 ? -10 : 10));
	}
	const unsigned long deposited = frameSum();
	ASSERT_GT(atomsFoundAtTheirPlace(d).size(), g->size() / 2);

	TextButton *tie = tieButtonOf(d);
	ASSERT_NE(tie, nullptr);
	// The first click rebuilds the atoms from the changed torsions and turns the button's tag to
	// refine_positions; the second click further down then starts the refinement.
	tie->click();
	EXPECT_EQ(tie->returnTag(), "refine_positions");
	EXPECT_EQ(tie->text(), "Tie up with bonds");
	const float perturbed = meanDistanceToDeposit(g);
	EXPECT_GT(perturbed, 1.f);
	// The watch thread brings the rebuilt positions to the screen.
	unsigned long rebuilt = deposited;
	ASSERT_TRUE(gui::tickUntil([&]()
	{
		// Kept outside the lambda because the first rebuilt frame is the baseline for counting
		// changes during the refinement and for the last check of the test.
		rebuilt = frameSum();
		return rebuilt != deposited;
	}, 5000));

	tie->click();
	ASSERT_NE(g->refinery(), nullptr);
	int frames = 0, changed = 0;
	unsigned long last = rebuilt;
	ASSERT_TRUE(gui::tickUntil([&]()
	{
		unsigned long now = frameSum();
		frames++;
		// The comparison adds 1 for a frame unlike the previous one and 0 otherwise, so a picture
		// that jumps once from start to end would give 1 and fail the minimum of 3.
		changed += (now != last);
		last = now;
		return g->refinery()->isFinished();
	}, 300000));
	EXPECT_GE(changed, 3) << "over " << frames << " frames";
	EXPECT_LT(meanDistanceToDeposit(g), 0.5f * perturbed);

	// Once the last positions are drawn the watch thread uploads nothing.
	auto drawnWhereTheAtomsAre = [&]()
	{
		for (Atom *a : drawing->atoms())
		{
			if (glm::length(drawing->balls()->lastPosition(a) - a->derivedPosition()) > 1e-4f)
			{
				return false;
			}
		}
		return true;
	};
	ASSERT_TRUE(gui::tickUntil(drawnWhereTheAtomsAre, 5000));
	// On screen too: the index target finds most balls at their refined
	// place, a ball's width away from where the perturbation had them.
	EXPECT_GT(atomsFoundAtTheirPlace(d).size(), g->size() / 2);
	// The balls reach their last place before the pass that moved them has counted itself, so the
	// count is read after a short wait.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	const int passes = drawing->uploadPasses();
	const unsigned long settled = frameSum();
	// The condition is never met, so this just keeps frames running for 300 ms, and its result is
	// ignored on purpose.
	gui::tickUntil([]() { return false; }, 300);
	EXPECT_EQ(drawing->uploadPasses(), passes);
	EXPECT_EQ(frameSum(), settled);
	EXPECT_NE(settled, rebuilt);

	// Replacing the scene closes the display, which gives back the model's load; the count is
	// therefore checked after it and while the model is still in scope.
	gui::freshScene();
	EXPECT_EQ(model.loadCount(), 0);
}

TEST(DisplayUnits, ModelIsUnloadedOnceByTheUnitThatLoadedItAndGroupsNever)
{
	Display *d = new Display(nullptr);
	Model held, first, second;
	for (Model *m : {&held, &first, &second})
	{
		m->setFilename(structure("1ubi.pdb"));
	}
	held.load();
	const size_t objects = d->objectCount();

	// Loaded by someone else beforehand: the unit takes and gives back one
	// load of its own.
	DisplayUnit *unit = new DisplayUnit();
	unit->display = d;
	unit->loadModel(&held);
	// One load is the test's own from above and one is the unit's.
	EXPECT_EQ(held.loadCount(), 2);
	EXPECT_TRUE(d->hasObject(unit->guiAtoms));
	delete unit;
	EXPECT_EQ(held.loadCount(), 1);
	EXPECT_TRUE(held.hasAtoms());

	// A second model on the same unit gives the first one back at once.
	unit = new DisplayUnit();
	unit->display = d;
	unit->loadModel(&first);
	unit->loadModel(&second);
	EXPECT_EQ(first.loadCount(), 0);
	EXPECT_FALSE(first.hasAtoms());
	EXPECT_EQ(second.loadCount(), 1);
	EXPECT_EQ(unit->atoms, (AtomGroup *)second.currentAtoms());
	// One object more than at the start, not two: the drawing of the first model left the display
	// when the second was loaded.
	EXPECT_EQ(d->objectCount(), objects + 1);
	delete unit;
	EXPECT_EQ(second.loadCount(), 0);
	EXPECT_EQ(d->objectCount(), objects);

	// Atoms handed in are only drawn.
	unit = new DisplayUnit();
	unit->display = d;
	// This path takes no load on the model, so deleting the unit must leave the count at the
	// test's own 1.
	unit->loadAtoms(held.currentAtoms(), nullptr);
	unit->displayAtoms();
	delete unit;
	EXPECT_EQ(held.loadCount(), 1);
	EXPECT_TRUE(held.hasAtoms());
	EXPECT_TRUE(d->indexResponders().empty());

	held.unload();
	delete d;
}

TEST(DisplayUnits, EntityPreferencesChooseWhichBallsAreShown)
{
	Entity entity;
	entity.visualPreferences().setBallAndStick(false);
	// With ball-and-stick off for the whole entity, the residues listed here are the exceptions
	// that still show it.
	entity.visualPreferences().residues().push_back(ResidueId(59));
	Shown s("1ubi.pdb");
	Display *d = s.display;
	const size_t all = atomsFoundAtTheirPlace(d).size();
	ASSERT_GT(all, 300u);

	DisplayUnit *unit = d->units()[0];
	unit->loadAtoms(s.group(), &entity);
	unit->displayAtoms();
	settle();
	std::vector<Atom *> shown = atomsFoundAtTheirPlace(d);
	// Tyrosine 59 without its peptide atoms: CA to OH, some of its ring
	// hidden behind others with the whole molecule in view.
	EXPECT_GE(shown.size(), 4u);
	// A tyrosine has 12 atoms besides hydrogen; without N, C and O that leaves 9 as the upper
	// limit.
	EXPECT_LE(shown.size(), 9u);
	for (Atom *a : shown)
	{
		EXPECT_EQ(a->residueId().num, 59) << a->desc();
		for (const char *peptide : {"N", "C", "O"})
		{
			EXPECT_NE(a->atomName(), peptide);
		}
	}

	// Without an entity every atom is a ball again.
	unit->loadAtoms(s.group(), nullptr);
	unit->displayAtoms();
	settle();
	// The same atoms are looked up again through a rebuilt drawing, so a few at the edge of being
	// hidden may differ.
	EXPECT_NEAR(atomsFoundAtTheirPlace(d).size(), all, 3);
}

TEST(DisplayUnits, MissingPiecesAreRefusedOrIgnored)
{
	Display *d = new Display(nullptr);
	const size_t objects = d->objectCount();
	DisplayUnit unit;
	unit.display = d;
	try
	{
		unit.displayAtoms(false, false);
		FAIL() << "drew without atoms";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_STREQ(err.what(), "No atoms to display");
	}
	// None of these calls has a drawing to work on, and they must neither fail nor create one.
	unit.setMultiBondMode(true);
	unit.stopGui();
	unit.setVisuals();
	EXPECT_EQ(unit.guiAtoms, nullptr);
	EXPECT_EQ(d->objectCount(), objects);
	delete d;
}

TEST(DisplayUnits, DeletesOnlyTheMapItMade)
{
	// The count is shared by the whole program run, so it starts from zero here.
	CountedMap::deleted = 0;
	CountedMap outside;
	{
		DisplayUnit unit;
		// As a map made from the unit's own diffraction data leaves it.
		unit.map = new CountedMap();
		unit.ownsMap = true;
		// Taking a map from outside deletes the unit's own one, bringing the count to 1, and
		// clears the ownership flag, so later changes must leave the count there.
		unit.densityFromMap(&outside);
		EXPECT_EQ(CountedMap::deleted, 1);
		EXPECT_EQ(unit.map, &outside);
		EXPECT_FALSE(unit.ownsMap);

		unit.resetDensityMap();
		unit.densityFromMap(&outside);
		// The unit has no diffraction data, so no map is made, and the outside map is let go
		// without being deleted.
		unit.makeMapFromDiffraction();
		EXPECT_EQ(unit.map, nullptr);
		// Attached once more so that the unit's destructor runs with a map it does not own. The
		// outside map lives in the enclosing scope and is still there when the count is checked.
		unit.densityFromMap(&outside);
	}
	EXPECT_EQ(CountedMap::deleted, 1);
}

TEST(DisplayScene, ClosingWhileAtomsMoveStopsEveryWatcherBeforeAnythingIsFreed)
{
	// Two units over the same atoms, the first holding the model's load;
	// the view closes while a refinement moves them.
	Model model;
	model.setFilename(structure("1ubi.pdb"));
	for (int round = 0; round < 3; round++)
	{
		gui::freshScene();
		Display *d = show_model(Window::_current, &model);
		DisplayUnit *watcher = new DisplayUnit();
		watcher->display = d;
		watcher->loadAtoms(d->units()[0]->atoms, nullptr);
		watcher->displayAtoms();
		d->addDisplayUnit(watcher);
		ASSERT_TRUE(watcher->guiAtoms->watching());

		d->buttonPressed("recalculate", nullptr);
		d->buttonPressed("refine_positions", nullptr);
		// Waits 2, 3 and 4 frames in the three rounds, so the view closes at different points of
		// the refinement.
		settle(2 + round);
		gui::freshScene();
		EXPECT_EQ(model.loadCount(), 0);
	}
}

TEST(DisplayScene, StopGuiTakesEveryDrawingAwayAndLeavesTheUnits)
{
	Shown s("1ubi.pdb");
	Display *d = s.display;
	DisplayUnit *second = new DisplayUnit();
	second->display = d;
	second->loadAtoms(s.group(), nullptr);
	second->displayAtoms();
	d->addDisplayUnit(second);
	ASSERT_EQ(d->indexResponders().size(), 2u);

	d->stopGui();
	for (DisplayUnit *unit : d->units())
	{
		EXPECT_EQ(unit->guiAtoms, nullptr);
		// Units keep their atoms when the drawings go, and the first one keeps its load on the
		// model, so the count below stays 1.
		EXPECT_EQ(unit->atoms, s.group());
	}
	EXPECT_TRUE(d->indexResponders().empty());
	EXPECT_EQ(s.model.loadCount(), 1);
	settle();
}

TEST(DisplayScene, OpeningAndClosingFiftyTimesGivesEveryLoadBack)
{
	Model model;
	model.setFilename(structure("1ubi.pdb"));
	TestScene *parent = gui::freshScene();
	for (int i = 0; i < 50; i++)
	{
		Display *d = show_model(parent, &model);
		ASSERT_EQ(model.loadCount(), 1);
		Window::tick();
		// Back, as the user leaves: the display goes at the end of the frame.
		d->buttonPressed("back", nullptr);
		// The scene change waits for the end of a frame, so parent and load count can be checked
		// after this tick and not before.
		Window::tick();
		ASSERT_EQ(Window::_current, parent);
		ASSERT_EQ(model.loadCount(), 0) << "round " << i;
	}
}

TEST(DisplayScene, TieButtonRetagsEvenWithoutUnitsAndBackNotifiesFirst)
{
	TestScene *parent = gui::freshScene();
	Display *d = new Display(parent);
	d->tieButton();
	d->show();
	settle(2);
	TextButton *tie = tieButtonOf(d);
	ASSERT_NE(tie, nullptr);
	tie->click();
	EXPECT_EQ(tie->returnTag(), "refine_positions");
	tie->click();
	EXPECT_EQ(tie->returnTag(), "refine_positions");

	struct StillShown : CountingResponder
	{
		void respond() override
		{
			CountingResponder::respond();
			// Records whether the display is still the current scene at the moment of the call,
			// which shows that responders hear of the button before the scene changes.
			shownThen = (Window::_current == display);
		}
		Display *display = nullptr;
		bool shownThen = false;
	} a, b;
	a.display = b.display = d;
	d->setResponder(&a);
	d->setResponder(&b);
	d->buttonPressed("back", nullptr);
	EXPECT_EQ(a.calls, 1);
	EXPECT_EQ(b.calls, 1);
	EXPECT_TRUE(a.shownThen);
	EXPECT_TRUE(b.shownThen);
	Window::tick();
	EXPECT_EQ(Window::_current, parent);
}

TEST(DisplayScene, PingPongBuffersOnlyWhenADerivedSceneAsks)
{
	for (bool post : {false, true})
	{
		PostProcessed *d = new PostProcessed(gui::freshScene(), post);
		d->show();
		settle(1);
		// The buffer name is nonzero exactly when the derived class set the flag, which it does in
		// its constructor and so before show.
		EXPECT_EQ(d->pingPong() != 0, post);
		EXPECT_TRUE(d->hasIndexBuffer() || d->sceneFbo() != 0);
	}
	gui::freshScene();
}
