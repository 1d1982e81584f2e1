// Pictures of molecules and reflections as the window shows them, opened
// from the file list: 1tii as tube and ball-and-stick, ubiquitin's helix
// slab, and the cloud of an MTZ file made from ubiquitin. Each picture is
// kept in the working folder; each drawing is found in it by hiding it.
#include <string>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiHelices.h"
#include "display/GuiRefls.h"
#include "display/GuiRibbon.h"
#include "display/GuiThickBond.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "project_steps.h"
#include "ubiquitin_mtz.h"

namespace
{
SDL_Surface *loadRgba(const std::string &png)
{
	SDL_Surface *shot = IMG_Load(png.c_str());
	if (shot == nullptr)
	{
		return nullptr;
	}
	SDL_Surface *rgb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
	SDL_FreeSurface(shot);
	return rgb;
}

// Pixels that change when the drawing is hidden: screenshots with and
// without it, the first one kept as the picture.
int footprint(e2e::Session &s, Renderable *r, const std::string &picture)
{
	s.screenshot(picture);
	bool was = r->isDisabled();
	r->setDisabled(true);
	s.scene()->setViewChanged();
	std::string without = picture + ".without.png";
	s.screenshot(without);
	r->setDisabled(was);
	s.scene()->setViewChanged();

	SDL_Surface *a = loadRgba(picture);
	SDL_Surface *b = loadRgba(without);
	int n = -1;
	if (a != nullptr && b != nullptr && a->w == b->w && a->h == b->h)
	{
		n = 0;
		for (int y = 0; y < a->h; y++)
		{
			const Uint8 *ra = (const Uint8 *)a->pixels + y * a->pitch;
			const Uint8 *rb = (const Uint8 *)b->pixels + y * b->pitch;
			for (int x = 0; x < 4 * a->w; x += 4)
			{
				n += (ra[x] != rb[x] || ra[x + 1] != rb[x + 1]
				      || ra[x + 2] != rb[x + 2]);
			}
		}
	}
	SDL_FreeSurface(a);
	SDL_FreeSurface(b);
	std::remove(without.c_str());
	return n;
}

Display *openFromList(e2e::Session &s, const std::string &file)
{
	if (!s.press("file_" + file))
	{
		return nullptr;
	}
	Display *d = nullptr;
	s.waitUntil([&] {
		d = dynamic_cast<Display *>(s.scene());
		return d != nullptr && !d->units().empty();
	});
	// The watch thread's first passes and the first frames.
	s.runFor(300);
	return d;
}

GuiAtom *drawingOf(Display *d)
{
	return (d && !d->units().empty()) ? d->units()[0]->guiAtoms : nullptr;
}
}

TEST(DisplayPictures, TubeBallAndStickHelixSlabAndReflectionCloudFromTheFileList)
{
	std::string folder = e2e::freshFolder("display_pictures");
	write_model_mtz(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb",
	                folder + "/1ubi_3A.mtz", "1ubi");
	e2e::Session s({"load=1tii.pdb,1ubi.pdb,1ubi_3A.mtz"},
	               {"1tii.pdb", "1ubi.pdb"}, folder);
	ASSERT_TRUE(s.waitForLine("Found file: 1ubi_3A.mtz"));
	ASSERT_TRUE(s.press("files"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));

	// 1tii: the backbone as a tube, its bonds as ball-and-stick.
	Display *d = openFromList(s, "1tii.pdb");
	GuiAtom *tii = drawingOf(d);
	ASSERT_NE(tii, nullptr);
	EXPECT_GT(footprint(s, tii->ribbon(), folder + "/1tii_ribbon_ball_and_stick.png"),
	          5000) << "the tube is seen";
	EXPECT_GT(footprint(s, tii->thickBonds(), folder + "/1tii_bonds.png"), 5000)
	<< "the bonds are seen";
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));

	// Ubiquitin: its one helix as a slab, seen with the tube and bonds
	// hidden over it.
	d = openFromList(s, "1ubi.pdb");
	GuiAtom *ubi = drawingOf(d);
	ASSERT_NE(ubi, nullptr);
	ASSERT_EQ(ubi->helices()->helices().size(), 1u);
	s.screenshot(folder + "/1ubi_helix.png");
	ubi->ribbon()->setDisabled(true);
	ubi->thickBonds()->setDisabled(true);
	ubi->balls()->setDisabled(true);
	EXPECT_GT(footprint(s, ubi->helices(), folder + "/1ubi_helix_alone.png"), 2000);
	ubi->ribbon()->setDisabled(false);
	ubi->thickBonds()->setDisabled(false);
	ubi->balls()->setDisabled(false);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));

	// The MTZ file: its reflections as a cloud.
	d = openFromList(s, "1ubi_3A.mtz");
	ASSERT_NE(d, nullptr);
	GuiRefls *cloud = d->units()[0]->guiRefls;
	ASSERT_NE(cloud, nullptr);
	EXPECT_GT(cloud->vertexCount(), 1000u);
	EXPECT_GT(footprint(s, cloud, folder + "/1ubi_reflections.png"), 3000);
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Kelvo file system"));
	quitProgram(s);
}
