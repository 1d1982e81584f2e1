// What a display costs and shows over time: no frames while nothing moves,
// the whole molecule in view when it opens, the tube following refined
// atoms, and pictures of ribbons, helices and a reflection cloud.
#include "gui_support.h"
#include "../support/ubiquitin_mtz.h"
#include "test_display_scene_support.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondTorsion.h"
#include "core/engine/PositionRefinery.h"
#include "core/entities/Model.h"
#include "core/files/MtzFile.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiHelices.h"
#include "display/GuiRefls.h"
#include "display/GuiRibbon.h"
#include "display/GuiThickBond.h"
#include "maps/Diffraction.h"
#include "maps/file_reflections.h"

#define POCKETFFT_NO_VECTORS

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <complex>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// Counts the frames drawn, so that a test can tell an idle display from one that keeps redrawing.
class CountingDisplay : public Display
{
public:
	// Scene and Mouse2D are virtual bases, so this most derived class has to construct them
	// itself; Display's own initialisers for them are skipped.
	CountingDisplay(Scene *parent)
	: Scene(parent), Mouse2D(parent), Display(parent) {}

	virtual void render()
	{
		frames++;
		Display::render();
	}

	int frames = 0;
};

// Opens a structure file in a counting display and waits for it to settle. The model is a member
// and the display belongs to the scene.
struct Opened
{
	explicit Opened(const std::string &file)
	{
		model.setFilename(structure(file));
		parent = gui::freshScene();
		display = new CountingDisplay(parent);
		DisplayUnit *unit = new DisplayUnit();
		unit->display = display;
		unit->loadModel(&model);
		display->addDisplayUnit(unit);
		display->show();
		settle();
	}

	~Opened()
	{
		// Runs before the members are destroyed, so the display is gone before the model it shows.
		gui::freshScene();
	}

	GuiAtom *drawing()
	{
		return display->units()[0]->guiAtoms;
	}

	Model model;
	TestScene *parent = nullptr;
	CountingDisplay *display = nullptr;
};

// User and system time of the whole process, all threads together, so a busy background thread
// shows up too and the share of one core can pass 100%.
double cpuSeconds()
{
	rusage u{};
	getrusage(RUSAGE_SELF, &u);
	return u.ru_utime.tv_sec + u.ru_stime.tv_sec
	       + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

fs::path screens()
{
	fs::path dir = fs::temp_directory_path() / "kelvo_screens";
	fs::create_directories(dir);
	return dir;
}

// For looking at, not for comparing: the path is printed and nothing is checked.
void picture(const std::string &name)
{
	gui::drawNow();
	fs::path p = screens() / name;
	gui::screenshot(p.string());
	std::cout << "picture: " << p.string() << std::endl;
}

// Pixels that change when the representation is hidden, and where they are.
struct Footprint
{
	int pixels = 0;
	glm::vec2 lo = glm::vec2(1e9f);
	glm::vec2 hi = glm::vec2(-1e9f);
};

// Grabs a frame with the object and one without, then puts its state back. Only what is really
// seen counts: parts hidden behind other objects change no pixel, and an object already disabled
// gives zero.
Footprint footprintOf(Renderable *r)
{
	Frame with = Frame::grab();
	bool was = r->isDisabled();
	r->setDisabled(true);
	Frame without = Frame::grab();
	r->setDisabled(was);
	Footprint f;
	for (int y = 0; y < Window::_height; y++)
	{
		for (int x = 0; x < Window::_width; x++)
		{
			const unsigned char *a = with.at(x, y), *b = without.at(x, y);
			// The three channel differences are summed, so 8 in each (24) is ignored and 9 in each
			// (27) counts.
			if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1])
			    + std::abs(a[2] - b[2]) > 24)
			{
				f.pixels++;
				f.lo = glm::min(f.lo, glm::vec2(x, y));
				f.hi = glm::max(f.hi, glm::vec2(x, y));
			}
		}
	}
	return f;
}
}

TEST(DisplayFrames, NothingMovingDrawsNoFramesAndCostsAlmostNoTime)
{
	Opened o("1tii.pdb");
	// The first frames build the shaders and upload what was built.
	int frames = -1;
	// Waits until a whole spell passes without a new frame, 20 spells at most. Starting from -1
	// makes the first pass run, as the counter is never negative.
	for (int tries = 0; tries < 20 && frames != o.display->frames; tries++)
	{
		frames = o.display->frames;
		gui::tickUntil([] { return false; }, 500);
	}
	double cpu = cpuSeconds();
	auto start = std::chrono::steady_clock::now();
	gui::tickUntil([] { return false; }, getenv("KIDLE") ? 8000 : 2000);
	double wall = std::chrono::duration<double>(std::chrono::steady_clock::now()
	                                            - start).count();
	// For example, 0.1 s of processor time over 2 s is a share of 0.05, under the limit of 0.08.
	// The limit is left out of sanitized builds, while the frame count is checked in both.
	double share = (cpuSeconds() - cpu) / wall;
	std::cout << "idle: " << 100 * share << "% of one core, "
	          << o.display->frames - frames << " frames" << std::endl;
	EXPECT_EQ(o.display->frames, frames);
#ifndef KELVO_SANITIZED
	EXPECT_LT(share, 0.08);
#endif

	// A moved atom brings one frame, then quiet again.
	Atom *a = o.drawing()->atoms()[10];
	a->setDerivedPosition(a->initialPosition() + glm::vec3(2, 0, 0));
	ASSERT_TRUE(gui::tickUntil([&] { return o.display->frames > frames; }));
	// Lets any frames that trail the move pass before the counter is read again.
	gui::tickUntil([] { return false; }, 200);
	frames = o.display->frames;
	gui::tickUntil([] { return false; }, 300);
	EXPECT_EQ(o.display->frames, frames);
}

TEST(DisplayFrames, TheWholeMoleculeIsInViewWhenItOpens)
{
	for (const char *file : {"1tii.pdb", "1ubi.pdb"})
	{
		Opened o(file);
		int outside = 0;
		glm::vec2 lo(1e9f), hi(-1e9f);
		for (Atom *a : o.drawing()->atoms())
		{
			glm::vec2 q = onScreen(o.display, a->initialPosition());
			lo = glm::min(lo, q);
			hi = glm::max(hi, q);
			// Adds one for each atom that projects outside the window, so a failure tells how many
			// are cut off.
			outside += (q.x < 0 || q.y < 0 || q.x >= Window::_width
			            || q.y >= Window::_height);
		}
		EXPECT_EQ(outside, 0) << file;
		// Not lost in the middle either: it spans a good part of the height.
		EXPECT_GT(hi.y - lo.y, 0.4 * Window::_height) << file;
	}
}

TEST(DisplayFrames, TheTubeFollowsAtomsWhileTheyRefineAndEndsWhereTheyAre)
{
	Opened o("1ubi.pdb");
	AtomGroup *g = o.display->units()[0]->atoms;
	int i = 0;
	for (BondTorsion *t : g->bondTorsions())
	{
		// Twists the torsions by 10 in turn up and down, so the refinement has something to put
		// right.
		t->setValue(t->value() + (i++ % 2 ? -10 : 10));
	}
	GuiRibbon *ribbon = o.drawing()->ribbon();
	ASSERT_FALSE(ribbon->isDisabled());
	Footprint tube = footprintOf(ribbon);
	EXPECT_GT(tube.pixels, 2000);

	o.display->buttonPressed("recalculate", nullptr);
	o.display->buttonPressed("refine_positions", nullptr);
	// The wait below reads the refinery on every try, so it has to exist first.
	ASSERT_NE(g->refinery(), nullptr);
	unsigned long last = 0;
	int changed = 0;
	ASSERT_TRUE(gui::tickUntil([&]()
	{
		// A running checksum of the frame's bytes; overflow just wraps. It starts from zero, so
		// the first frame normally counts as a change and three changes mean at least two while
		// refining.
		unsigned long sum = 0;
		for (unsigned char c : Frame::grab().px)
		{
			sum = sum * 31 + c;
		}
		changed += (sum != last);
		last = sum;
		return g->refinery()->isFinished();
	}, 300000));
	EXPECT_GE(changed, 3);

	auto tubeOnAtoms = [&]
	{
		// The entries are shared with the thread that updates the ribbon, so they are read under
		// its lock.
		std::lock_guard<std::mutex> lock(ribbon->vertexMutex());
		for (const GuiRibbon::Watch::Entry &e : ribbon->reporters().entries)
		{
			// Entries without an atom have nothing to be compared with and are passed over.
			if (e.atom && glm::length(e.pos - e.atom->derivedPosition()) > 1e-4)
			{
				return false;
			}
		}
		return true;
	};
	// The refinement can finish before the ribbon has caught up with the last positions, so this
	// waits rather than checking once.
	EXPECT_TRUE(gui::tickUntil(tubeOnAtoms, 5000));
	picture("1ubi_refined_ribbon.png");
}

TEST(DisplayPictures, TiiAsRibbonAndBallAndStick)
{
	Opened o("1tii.pdb");
	picture("1tii_ribbon_ball_and_stick.png");
	Footprint tube = footprintOf(o.drawing()->ribbon());
	Footprint bonds = footprintOf(o.drawing()->thickBonds());
	EXPECT_GT(tube.pixels, 5000) << "the tube is seen";
	EXPECT_GT(bonds.pixels, 5000) << "the bonds are seen";
}

TEST(DisplayPictures, TheTubeIsDrawnThinWhileNarrowOnScreenAndWholeUpClose)
{
	Opened o("1tii.pdb");
	GuiRibbon *ribbon = o.drawing()->ribbon();
	ASSERT_FALSE(ribbon->thinIndices().empty());
	gui::drawNow();
	EXPECT_TRUE(ribbon->thinOnScreen()) << "the whole molecule in view";
	// Measured before the view moves, as the yardstick for the close-up.
	Footprint far = footprintOf(ribbon);
	EXPECT_GT(far.pixels, 5000);

	// A C-alpha inside the first chain, away from its ends.
	Atom *ca = nullptr;
	int seen = 0;
	for (Atom *a : o.drawing()->atoms())
	{
		// The counter moves only on C-alphas, because the name is tested first; the 51st one is
		// taken.
		if (a->atomName() == "CA" && seen++ == 50)
		{
			ca = a;
		}
	}
	ASSERT_NE(ca, nullptr);
	// The C-alpha comes to the centre of rotation, which then moves to 20
	// units before the camera.
	o.display->shiftToCentre(ca->initialPosition(), o.display->centre().z + 20);
	// The view has changed, so a frame is drawn before asking whether the tube is still thin.
	gui::drawNow();
	EXPECT_FALSE(ribbon->thinOnScreen()) << "a few residues fill the view";
	picture("1tii_tube_close.png");
	Footprint close = footprintOf(ribbon);
	EXPECT_GT(close.pixels, far.pixels / 10);
	// Projected after the move, so that it can be compared with the close-up's footprint.
	glm::vec2 q = onScreen(o.display, ca->initialPosition());
	EXPECT_TRUE(q.x >= close.lo.x && q.x <= close.hi.x
	            && q.y >= close.lo.y && q.y <= close.hi.y)
	<< "the tube runs through its C-alpha";
}

TEST(DisplayPictures, UbiquitinsHelixSlabLiesOverItsHelix)
{
	Opened o("1ubi.pdb");
	GuiHelices *h = o.drawing()->helices();
	ASSERT_EQ(h->helices().size(), 1u);
	picture("1ubi_helix.png");
	// Only the slab: the tube and bonds would cover it.
	o.drawing()->ribbon()->setDisabled(true);
	o.drawing()->thickBonds()->setDisabled(true);
	o.drawing()->balls()->setDisabled(true);
	Footprint slab = footprintOf(h);
	o.drawing()->balls()->setDisabled(false);
	EXPECT_GT(slab.pixels, 2000);

	glm::vec2 lo(1e9f), hi(-1e9f);
	for (Atom *a : o.drawing()->atoms())
	{
		int r = a->residueId().num;
		// The residues the single helix is expected to cover, both ends included.
		if (a->atomName() == "CA" && r >= 22 && r <= 35)
		{
			glm::vec2 q = onScreen(o.display, a->initialPosition());
			lo = glm::min(lo, q);
			hi = glm::max(hi, q);
		}
	}
	// Within the helix's C-alphas' box, with the slab's own width around.
	EXPECT_GT(slab.lo.x, lo.x - 60);
	EXPECT_GT(slab.lo.y, lo.y - 60);
	EXPECT_LT(slab.hi.x, hi.x + 60);
	EXPECT_LT(slab.hi.y, hi.y + 60);
}

namespace
{
// Structure factors of 1ubi to 3 A, all of its cell, written as MTZ.
std::string ubiquitinMtz()
{
	// The same path each time, so a later run writes over the file.
	std::string path = (screens() / "1ubi_3A.mtz").string();
	write_model_mtz(structure("1ubi.pdb"), path, "1ubi");
	return path;
}
}

TEST(DisplayPictures, ReflectionsOfAnMtzShowAsACloud)
{
	MtzFile file(ubiquitinMtz());
	file.parse();
	// Owned here and lent to the unit as a bare pointer, so it has to outlive the display.
	std::unique_ptr<Diffraction> data(diffraction_data(file));
	ASSERT_NE(data, nullptr);

	gui::freshScene();
	// The parent is the scene that was just made current.
	CountingDisplay *d = new CountingDisplay(Window::_current);
	DisplayUnit *unit = new DisplayUnit();
	unit->display = d;
	unit->loadReflections(data.get());
	d->addDisplayUnit(unit);
	d->show();
	settle();
	ASSERT_NE(unit->guiRefls, nullptr);
	EXPECT_TRUE(d->hasObject(unit->guiRefls));
	EXPECT_GT(unit->guiRefls->vertexCount(), 1000u);
	picture("1ubi_reflections.png");
	Footprint cloud = footprintOf(unit->guiRefls);
	EXPECT_GT(cloud.pixels, 3000);

	// Loading again replaces the cloud.
	unit->loadReflections(data.get());
	// Counted by type, since checking for the new cloud alone would not notice an old one left
	// beside it.
	int clouds = 0;
	for (Renderable *r : d->objects())
	{
		clouds += (dynamic_cast<GuiRefls *>(r) != nullptr);
	}
	EXPECT_EQ(clouds, 1);
	EXPECT_TRUE(d->hasObject(unit->guiRefls));
	// Clears the display while the reflection data still exists.
	gui::freshScene();
}
