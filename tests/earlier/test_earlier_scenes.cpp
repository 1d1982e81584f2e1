// drovenel's forms of the shared Kelvo-space scenes: the entity hub offers
// two kinds of space, and a molecule's menu has no proton network or
// mutation and opens its model's details by "view_model".
#include <fstream>
#include <string>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "../e2e/entity_steps.h"
#include "../e2e/pentamer_steps.h"
#include "app/DrovWindow.h"
#include "core/entities/Model.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "scenes/AddModel.h"
#include "scenes/edition.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "toolkit/Window.h"

namespace
{
	ConfSpaceView *spaceOf(e2e::Session &s)
	{
		return dynamic_cast<ConfSpaceView *>(s.scene());
	}

	glm::ivec2 pixelOf(Renderable *r, glm::vec3 p)
	{
		glm::vec4 q = r->projection() * r->model() * glm::vec4(p, 1.f);
		q /= q.w;
		return glm::ivec2((q.x + 1) / 2 * Window::_width,
		                  (1 - q.y) / 2 * Window::_height);
	}
}

TEST(DrovenelScenes, OfferTwoSpacesAndTheEarlierMoleculeMenu)
{
	install_earlier_edition();
	{
		e2e::Session s({"load=1tii.pdb"}, {"1tii.pdb"});
		ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
		openPentamerHub(s, "1tii");

		// No B-factor space.
		ASSERT_TRUE(s.press("conf_space", false));
		ASSERT_TRUE(s.waitForTag("atom_positions"));
		EXPECT_NE(s.button("refined_torsions"), nullptr);
		EXPECT_EQ(s.button("b_factor_space"), nullptr);
		ASSERT_TRUE(s.press("atom_positions"));
		refineWhenAsked(s, 5, 1);

		ClusterView *cloud = spaceOf(s)->shownView();
		glm::ivec2 at = pixelOf(cloud, cloud->point(0).position);
		SDL_Event e{};
		e.type = SDL_MOUSEMOTION;
		e.motion.x = at.x;
		e.motion.y = at.y;
		SDL_PushEvent(&e);
		s.tick();
		s.clickAt(at.x, at.y, false);
		ASSERT_TRUE(s.waitForTag("set_as_reference"));
		struct Entry
		{
			const char *tag;
			bool offered;
		};
		const Entry entries[] = {
			{"view_model", true}, {"set_as_reference", true},
			{"refinement_setup", true}, {"view_object", false},
			{"proton", false}, {"mutate", false},
		};
		for (const Entry &entry : entries)
		{
			EXPECT_EQ(s.button(entry.tag) != nullptr, entry.offered) << entry.tag;
		}
		// As "view_object" does in kelvo: the molecule's model in its form,
		// without "Delete".
		ASSERT_TRUE(s.press("view_model"));
		ASSERT_TRUE(s.waitForTitle("Model menu - edit model"));
		AddModel *form = dynamic_cast<AddModel *>(s.scene());
		ASSERT_NE(form, nullptr);
		EXPECT_EQ(form->object()->name(), "1tii");
		EXPECT_EQ(s.buttons("delete").size(), 0u);
	}
	remove_earlier_edition();
}
