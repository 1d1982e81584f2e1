// Steps of the path road shared by the end-to-end tests of both programs:
// two models of ubiquitin's first residues as files, refined on their
// entity's hub, the new-path form's ends and the route explorer's preview.
#ifndef KELVO_TESTS_E2E_PATH_STEPS_H
#define KELVO_TESTS_E2E_PATH_STEPS_H

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "app/DrovWindow.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/Renderable.h"
#include "toolkit/Scene.h"
#include "toolkit/Slider.h"
#include "toolkit/DraggableImage.h"

namespace path_steps
{
// One model of the NMR deposit as a file of its own.
inline void writeModel(const std::string &folder, int model)
{
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/2k39_truncated.pdb");
	std::ofstream out(folder + "/model" + std::to_string(model) + ".pdb");
	std::string line;
	int current = 0;
	while (std::getline(in, line))
	{
		if (line.rfind("MODEL", 0) == 0)
		{
			current = std::stoi(line.substr(5));
		}
		else if (line.rfind("ATOM", 0) == 0 && current == model)
		{
			out << line << "\n";
		}
	}
	out << "END\n";
}

inline std::string lettersOf(const std::string &path)
{
	gemmi::Structure st = gemmi::read_structure_file(path);
	std::string letters;
	for (const gemmi::Residue &r : st.models.at(0).chains.at(0).residues)
	{
		letters += (char)tolower(gemmi::find_tabulated_residue(r.name).fasta_code());
	}
	return letters;
}

inline std::string folderWithModels(const std::string &name)
{
	std::string folder = e2e::freshFolder(name);
	for (int m = 1; m <= 3; m++)
	{
		writeModel(folder, m);
	}
	return folder;
}

template <class T>
inline T *current(e2e::Session &s)
{
	return dynamic_cast<T *>(s.scene());
}

// The entity "ubi" with models 1 and 2 refined, on its hub.
inline void refinedUbiquitin(e2e::Session &s)
{
	ASSERT_TRUE(s.waitForLine("Found file: model2.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, lettersOf(s.folder() + "/model1.pdb"), "ubi");
	ASSERT_TRUE(s.press("tools"));
	ASSERT_TRUE(s.press("automodel"));
	ASSERT_TRUE(s.waitForLine("in model model2 becomes ubi", 60000));
	ASSERT_TRUE(s.waitUntil([&] {
		return s.window()->progressBar() == nullptr && s.showsText("2 models");
	}, 60000));
	ASSERT_TRUE(s.press("entity_ubi"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubi"));
	ASSERT_TRUE(s.press("refine"));
	ASSERT_TRUE(s.waitForDialog("Choose number of threads"));
	ASSERT_TRUE(s.press("ok"));
	ASSERT_TRUE(s.waitForTitle("Refined 2 models.", 300000));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Entity - ubi"));
}

inline void chooseEnd(e2e::Session &s, const std::string &end, const std::string &id)
{
	ASSERT_TRUE(s.press(end == "from" ? "get_from" : "get_to"));
	ASSERT_TRUE(s.waitForTitle("Set \"" + end + "\" structure"));
	ASSERT_TRUE(s.press(id));
	ASSERT_TRUE(s.waitForTitle("Make new path"));
}

inline void typeInto(e2e::Session &s, const std::string &tag, const std::string &text)
{
	ASSERT_TRUE(s.press(tag));
	s.typeText(text);
	s.key(SDLK_RETURN);
}

// From the form with both ends set: "Next", the threads if asked, and the
// preview, after which the slider is shown.
inline RouteExplorer *previewedRoute(e2e::Session &s, bool askThreads)
{
	EXPECT_TRUE(s.press("next"));
	if (askThreads)
	{
		EXPECT_TRUE(s.waitForDialog("Choose number of threads"));
		EXPECT_TRUE(s.press("ok"));
	}
	EXPECT_TRUE(s.waitUntil([&] {
		RouteExplorer *e = current<RouteExplorer>(s);
		return e && e->slider() != nullptr && s.dialog() == nullptr;
	}, 300000));
	return current<RouteExplorer>(s);
}

// Drags the slider's dot to that fraction of its track.
inline void slideTo(e2e::Session &s, Slider *slider, float f)
{
	int x0 = 0, y0 = 0;
	ASSERT_TRUE(s.centreOf(slider->dot(), &x0, &y0));
	glm::vec3 lo, hi;
	slider->boundaries(&lo, &hi);
	float ex = lo.x + f * (hi.x - lo.x) + (f >= 1 ? 0.05f : 0.f);
	float ey = (lo.y + hi.y) / 2;
	s.scene()->convertToPixels(&ex, &ey);
	s.drag(x0, y0, (int)ex, y0);
}

inline std::vector<std::string> imagesShown(e2e::Session &s)
{
	std::vector<std::string> out;
	for (Renderable *r : e2e::allObjects(s.scene()->objects()))
	{
		if (r->name().rfind("Image: ", 0) == 0)
		{
			out.push_back(r->name().substr(7));
		}
	}
	return out;
}

inline size_t countOf(const std::vector<std::string> &list, const std::string &s)
{
	return std::count(list.begin(), list.end(), s);
}

inline void openDetail(e2e::Session &s, const std::string &tag)
{
	ASSERT_TRUE(s.press(tag));
	ASSERT_TRUE(s.waitForTitle("Path details", 60000));
}
}

#endif
