// Draws the interface pictures under assets/images/. Run make_images.sh.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace
{
	struct Rgba
	{
		double r, g, b, a;
	};

	typedef std::function<Rgba(double x, double y)> Shader;

	// x and y run from 0 to 1 over the picture, y from the top.
	SDL_Surface *paint(int w, int h, bool alpha, const Shader &shader)
	{
		SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32,
		                                                SDL_PIXELFORMAT_RGBA32);
		for (int j = 0; j < h; j++)
		{
			uint8_t *row = (uint8_t *)s->pixels + j * s->pitch;
			for (int i = 0; i < w; i++)
			{
				Rgba c = shader((i + 0.5) / w, (j + 0.5) / h);
				auto clamp = [](double v) {
					return (uint8_t)std::lround(std::fmax(0, std::fmin(1, v)) * 255);
				};
				row[i * 4 + 0] = clamp(c.r);
				row[i * 4 + 1] = clamp(c.g);
				row[i * 4 + 2] = clamp(c.b);
				row[i * 4 + 3] = alpha ? clamp(c.a) : 255;
			}
		}
		return s;
	}

	// Coverage of a soft-edged shape from a signed distance (pixels).
	double cover(double d, double soft = 1.0)
	{
		return std::fmax(0, std::fmin(1, 0.5 - d / soft));
	}

	double segment(double px, double py, double ax, double ay,
	               double bx, double by)
	{
		double vx = bx - ax, vy = by - ay;
		double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
		t = std::fmax(0, std::fmin(1, t));
		return std::hypot(px - ax - t * vx, py - ay - t * vy);
	}

	Rgba ink(double a)
	{
		return {0.27, 0.31, 0.67, a};
	}

	void save(SDL_Surface *s, const std::string &name)
	{
		std::string path = "assets/images/" + name;
		int ok = (name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
		         ? IMG_SaveJPG(s, path.c_str(), 85)
		         : IMG_SavePNG(s, path.c_str());
		if (ok != 0)
		{
			std::fprintf(stderr, "Could not write %s: %s\n", path.c_str(),
			             SDL_GetError());
		}
		SDL_FreeSurface(s);
	}
}

int main()
{
	std::mt19937 rng(7);
	std::normal_distribution<double> grain(0, 1);

	// Paper: warm off-white with grain and faint fibres.
	{
		const int w = 1024, h = 640;
		std::vector<double> noise(w * h);
		for (double &n : noise)
		{
			n = grain(rng);
		}
		save(paint(w, h, false, [&](double x, double y) {
			int i = std::min(w - 1, (int)(x * w));
			int j = std::min(h - 1, (int)(y * h));
			double n = noise[j * w + i] * 0.012;
			double fibre = 0.012 * std::sin(x * 83 + std::sin(y * 29) * 3) *
			               std::sin(y * 61 + std::sin(x * 17) * 2);
			double v = 0.965 + n + fibre;
			return Rgba{v, v * 0.985, v * 0.94, 1};
		}), "paper.jpg");
	}

	save(paint(64, 64, true, [](double x, double y) {
		double d = std::hypot(x - 0.5, y - 0.5) * 64 - 28;
		return Rgba{1, 1, 1, cover(d)};
	}), "dot.png");

	// Dialog box: pale card with a rounded ink border.
	save(paint(256, 128, true, [](double x, double y) {
		double px = x * 256, py = y * 128;
		double qx = std::fmax(std::fabs(px - 128) - 116, 0);
		double qy = std::fmax(std::fabs(py - 64) - 52, 0);
		double d = std::hypot(qx, qy) - 10;
		double inside = cover(d);
		double border = cover(std::fabs(d + 2) - 2);
		Rgba c{0.98 - 0.7 * border, 0.98 - 0.65 * border,
		       1.0 - 0.3 * border, inside};
		return c;
	}), "box.png");

	// Arrow pointing up, drawn as a chevron with a stem.
	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		double d = std::fmin(segment(px, py, 32, 10, 12, 32),
		                     segment(px, py, 32, 10, 52, 32));
		d = std::fmin(d, segment(px, py, 32, 12, 32, 56));
		return ink(cover(d - 4));
	}), "arrow.png");

	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		bool in = (py > 14 && py < 54 &&
		           std::fabs(px - 32) < (py - 14) * 0.6);
		return ink(in ? 1 : 0);
	}), "triangle.png");

	// Cross of a delete button.
	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		double d = std::fmin(segment(px, py, 16, 16, 48, 48),
		                     segment(px, py, 48, 16, 16, 48));
		return ink(cover(d - 4));
	}), "cross.png");

	auto tick = [](bool filled) {
		return [filled](double x, double y) {
			double px = x * 64, py = y * 64;
			double q = std::fmax(std::fabs(px - 32), std::fabs(py - 32));
			double frame = cover(std::fabs(q - 26) - 2.5);
			double mark = 0;
			if (filled)
			{
				double d = std::fmin(segment(px, py, 18, 32, 29, 44),
				                     segment(px, py, 29, 44, 47, 20));
				mark = cover(d - 3.5);
			}
			double a = std::fmax(frame, mark);
			double inside = q < 26 ? 1 : 0;
			return Rgba{1 - 0.73 * a, 1 - 0.69 * a, 1 - 0.33 * a,
			            std::fmax(a, inside)};
		};
	};
	save(paint(64, 64, true, tick(false)), "tickbox_empty.png");
	save(paint(64, 64, true, tick(true)), "tickbox_filled.png");

	save(paint(256, 8, true, [](double, double y) {
		return ink(cover(std::fabs(y * 8 - 4) - 1.5));
	}), "line.png");

	// Spanner for the tools button.
	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		double handle = segment(px, py, 18, 46, 40, 24) - 5;
		double head = std::hypot(px - 44, py - 20) - 12;
		double jaw = std::hypot(px - 50, py - 14) - 6;
		double d = std::fmax(std::fmin(handle, head), -jaw);
		return ink(cover(d));
	}), "tools.png");

	// Menu pictures: simple ink drawings on transparent ground.
	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		double d = 1e9;
		for (int k = 0; k < 3; k++)
		{
			double ox = 60 + k * 30, oy = 50 + k * 30;
			double qx = std::fmax(std::fabs(px - ox - 55) - 55, 0);
			double qy = std::fmax(std::fabs(py - oy - 70) - 70, 0);
			d = std::fmin(d, std::fabs(std::hypot(qx, qy) - 4) - 3);
		}
		return ink(cover(d));
	}), "files.png");

	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		double d = 1e9;
		double prevx = 40, prevy = 128;
		for (int k = 1; k <= 12; k++)
		{
			double ax = 40 + k * 15, ay = 128 + 60 * std::sin(k * 0.9);
			d = std::fmin(d, segment(px, py, prevx, prevy, ax, ay) - 4);
			d = std::fmin(d, std::hypot(px - ax, py - ay) - 9);
			prevx = ax;
			prevy = ay;
		}
		return ink(cover(d));
	}), "model.png");

	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		double wave = py - (128 + 50 * std::sin((px - 30) / 200 * 2 * M_PI));
		double band = std::fabs(wave) - 14;
		double inside = (px > 30 && px < 230) ? -1 : 1;
		return ink(cover(std::fmax(band, inside * 1e3)));
	}), "cartoon.png");

	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		double d = 1e9;
		for (int k = 0; k < 5; k++)
		{
			double top = 200 - (k * 37 % 120) - 30;
			double bx = 50 + k * 36;
			double qx = std::fmax(std::fabs(px - bx) - 12, 0);
			double qy = std::fmax(std::fabs(py - (top + 200) / 2) - (200 - top) / 2, 0);
			d = std::fmin(d, std::hypot(qx, qy) - 1);
		}
		d = std::fmin(d, segment(px, py, 30, 205, 226, 205) - 3);
		return ink(cover(d));
	}), "misc_data.png");

	// Title picture: a ring of points for the Kelvo space.
	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		double d = std::fabs(std::hypot(px - 128, py - 128) - 80) - 5;
		for (int k = 0; k < 9; k++)
		{
			double a = k * 2 * M_PI / 9;
			double cx = 128 + 80 * std::cos(a), cy = 128 + 80 * std::sin(a);
			d = std::fmin(d, std::hypot(px - cx, py - cy) - 14);
		}
		return ink(cover(d));
	}), "kelvo.png");

	std::printf("Pictures written to assets/images/\n");
	return 0;
}
