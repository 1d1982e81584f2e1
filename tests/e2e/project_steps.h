// Steps of the project scenes' end-to-end tests: the file list's lines
// and icons, the blue of nitrogen in a screenshot, and files written in
// a session's folder.
#ifndef KELVO_TESTS_E2E_PROJECT_STEPS_H
#define KELVO_TESTS_E2E_PROJECT_STEPS_H

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include "kelvo_session.h"
#include "scenes/FileView.h"
#include "toolkit/Image.h"
#include "toolkit/Scene.h"

inline void writeFile(const std::string &path, const std::string &text)
{
	std::ofstream(path) << text;
}

// File name to the hover texts of its line's icons, for the lines shown.
inline std::map<std::string, std::set<std::string> >
fileIcons(e2e::Session &s)
{
	std::map<std::string, std::set<std::string> > icons;
	for (Renderable *r : e2e::allObjects(s.scene()->objects()))
	{
		FileLine *line = dynamic_cast<FileLine *>(r);
		if (line == nullptr)
		{
			continue;
		}
		std::set<std::string> &kinds = icons[line->filename()];
		for (Renderable *part : line->objects())
		{
			if (dynamic_cast<Image *>(part) != nullptr)
			{
				kinds.insert(e2e::hoverText(part));
			}
		}
	}
	return icons;
}

// The file names of the lines shown, in list order.
inline std::vector<std::string> fileLines(e2e::Session &s)
{
	std::vector<std::string> names;
	for (Renderable *r : e2e::allObjects(s.scene()->objects()))
	{
		if (FileLine *line = dynamic_cast<FileLine *>(r))
		{
			names.push_back(line->filename());
		}
	}
	return names;
}

// Pixels of the window whose colour passes the test.
inline int pixelsLike(e2e::Session &s, const std::string &png,
                      bool (*like)(int r, int g, int b))
{
	s.screenshot(png);
	SDL_Surface *shot = IMG_Load(png.c_str());
	if (shot == nullptr)
	{
		return -1;
	}
	SDL_Surface *rgb = SDL_ConvertSurfaceFormat(shot, SDL_PIXELFORMAT_RGBA32, 0);
	SDL_FreeSurface(shot);
	int n = 0;
	for (int y = 0; y < rgb->h; y++)
	{
		const Uint8 *row = (const Uint8 *)rgb->pixels + y * rgb->pitch;
		for (int x = 0; x < rgb->w; x++)
		{
			int r = row[4 * x], g = row[4 * x + 1], b = row[4 * x + 2];
			n += like(r, g, b);
		}
	}
	SDL_FreeSurface(rgb);
	return n;
}

// The blue of nitrogen: blue well above red and green.
inline int bluePixels(e2e::Session &s, const std::string &png)
{
	return pixelsLike(s, png, [](int r, int g, int b) {
		return b > r + 40 && b > g + 40;
	});
}

// The lit density surface: any brightness of (0.5, 0.5, 0.8).
inline int densityPixels(e2e::Session &s, const std::string &png)
{
	return pixelsLike(s, png, [](int r, int g, int b) {
		return r >= 50 && std::abs(r - g) <= 6 && std::abs(b - 1.6 * r) <= 10;
	});
}

#endif
