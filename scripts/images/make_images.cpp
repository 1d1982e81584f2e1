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
	// Channels are meant to lie between 0 and 1; paint clamps what falls outside, so a shader may
	// overshoot.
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
			// Rows are stepped by the pitch, since SDL may pad a row beyond its w * 4 bytes.
			uint8_t *row = (uint8_t *)s->pixels + j * s->pitch;
			for (int i = 0; i < w; i++)
			{
				Rgba c = shader((i + 0.5) / w, (j + 0.5) / h);
				auto clamp = [](double v) {
					// Rounds to the nearest step: 0.5 becomes 127.5 and is stored as 128.
					return (uint8_t)std::lround(std::fmax(0, std::fmin(1, v)) * 255);
				};
				// The RGBA32 format keeps its bytes in the order red, green, blue, alpha on
				// machines of either byte order, so they can be written one by one.
				row[i * 4 + 0] = clamp(c.r);
				row[i * 4 + 1] = clamp(c.g);
				row[i * 4 + 2] = clamp(c.b);
				row[i * 4 + 3] = alpha ? clamp(c.a) : 255;
			}
		}
		// The caller owns the surface; here it is handed straight to save, which frees it.
		return s;
	}

	// Coverage of a soft-edged shape from a signed distance (pixels).
	double cover(double d, double soft = 1.0)
	{
		// Negative distances lie inside the shape. With soft at 1, a distance of -0.5 gives 1, 0
		// gives 0.5 and 0.5 gives 0, so the edge fades over one pixel. This holds only if the
		// shader has first scaled x and y to pixels.
		return std::fmax(0, std::fmin(1, 0.5 - d / soft));
	}

	// Distance from a point to the stretch between a and b, which must differ or the division is
	// by zero. Clamping t to the ends rounds them off: for a stretch from (0, 0) to (10, 0), the
	// point (5, 3) is 3 away, and (13, 4) is 5 away, measured from the end. Callers subtract half
	// the stroke's width from the result.
	double segment(double px, double py, double ax, double ay,
	               double bx, double by)
	{
		double vx = bx - ax, vy = by - ay;
		double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
		t = std::fmax(0, std::fmin(1, t));
		return std::hypot(px - ax - t * vx, py - ay - t * vy);
	}

	// The colour stays the same where the coverage fades, so soft edges differ in alpha alone.
	Rgba ink(double a)
	{
		return {0.27, 0.31, 0.67, a};
	}

	void save(SDL_Surface *s, const std::string &name)
	{
		// The path is relative, so the program must be started in the directory that holds
		// assets/images.
		std::string path = "assets/images/" + name;
		// The length test comes first because substr would throw on a name shorter than four
		// characters. Names not ending in .jpg are written as PNG.
		int ok = (name.size() > 4 && name.substr(name.size() - 4) == ".jpg")
		         ? IMG_SaveJPG(s, path.c_str(), 85)
		         : IMG_SavePNG(s, path.c_str());
		if (ok != 0)
		{
			// A failed write is reported and the remaining pictures are still drawn.
			std::fprintf(stderr, "Could not write %s: %s\n", path.c_str(),
			             SDL_GetError());
		}
		SDL_FreeSurface(s);
	}
}

int main()
{
	// The fixed seed repeats the same grain on every run with the same standard library; the
	// algorithm of normal_distribution is left to the library, so another one may give other
	// grain.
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
			// Turns the pixel centre back into its index: column 3 arrives as 3.5 / w and
			// truncates to 3. The min keeps the index inside the noise array.
			int i = std::min(w - 1, (int)(x * w));
			int j = std::min(h - 1, (int)(y * h));
			double n = noise[j * w + i] * 0.012;
			double fibre = 0.012 * std::sin(x * 83 + std::sin(y * 29) * 3) *
			               std::sin(y * 61 + std::sin(x * 17) * 2);
			// One standard deviation of grain and the highest fibre add 0.012 each, giving 0.989;
			// rarer peaks above 1 are clamped by paint.
			double v = 0.965 + n + fibre;
			// Blue is lowered most, which makes the tone warm: 0.965 becomes about 0.965, 0.951
			// and 0.907.
			return Rgba{v, v * 0.985, v * 0.94, 1};
		}), "paper.jpg");
	}

	save(paint(64, 64, true, [](double x, double y) {
		// A radius of 28 in a half width of 32 leaves a margin of 4 pixels for the soft edge.
		double d = std::hypot(x - 0.5, y - 0.5) * 64 - 28;
		return Rgba{1, 1, 1, cover(d)};
	}), "dot.png");

	// Dialog box: pale card with a rounded ink border.
	save(paint(256, 128, true, [](double x, double y) {
		double px = x * 256, py = y * 128;
		// Distance to a core of half size 116 by 52, which the radius of 10 grows to 126 by 62
		// with round corners. That leaves 2 pixels free on each side of the picture.
		double qx = std::fmax(std::fabs(px - 128) - 116, 0);
		double qy = std::fmax(std::fabs(py - 64) - 52, 0);
		double d = std::hypot(qx, qy) - 10;
		double inside = cover(d);
		// Covers distances from -4 to 0, a band 4 pixels wide just inside the edge, so the border
		// does not widen the card.
		double border = cover(std::fabs(d + 2) - 2);
		Rgba c{0.98 - 0.7 * border, 0.98 - 0.65 * border,
		       1.0 - 0.3 * border, inside};
		return c;
	}), "box.png");

	// Arrow pointing up, drawn as a chevron with a stem.
	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		// The smaller of two distances joins two shapes. Both strokes start at the tip (32, 10),
		// and y runs down, so a small y is at the top.
		double d = std::fmin(segment(px, py, 32, 10, 12, 32),
		                     segment(px, py, 32, 10, 52, 32));
		d = std::fmin(d, segment(px, py, 32, 12, 32, 56));
		// Subtracting 4 from the distance to the centre lines makes the strokes 8 pixels wide.
		return ink(cover(d - 4));
	}), "arrow.png");

	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		// The half width grows by 0.6 a row from the tip at y = 14, reaching 24 at y = 54. The
		// test is a plain yes or no, so these edges are not softened.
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
		// The returned shader runs after this call has ended, so it captures the flag by value.
		return [filled](double x, double y) {
			double px = x * 64, py = y * 64;
			// The larger of the two offsets is constant along a square, so the frame is a square
			// line centred 26 pixels from the middle.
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
			// Blends from white at a = 0 to the ink colour at a = 1, as 1 - 0.73 = 0.27 for red.
			// The inside of the box stays opaque white, while outside it only the frame's own soft
			// edge shows.
			return Rgba{1 - 0.73 * a, 1 - 0.69 * a, 1 - 0.33 * a,
			            std::fmax(a, inside)};
		};
	};
	save(paint(64, 64, true, tick(false)), "tickbox_empty.png");
	save(paint(64, 64, true, tick(true)), "tickbox_filled.png");

	save(paint(256, 8, true, [](double, double y) {
		// The line does not depend on x, so it looks the same at every point along its length. It
		// is 3 pixels thick about y = 4.
		return ink(cover(std::fabs(y * 8 - 4) - 1.5));
	}), "line.png");

	// Spanner for the tools button.
	save(paint(64, 64, true, [](double x, double y) {
		double px = x * 64, py = y * 64;
		double handle = segment(px, py, 18, 46, 40, 24) - 5;
		double head = std::hypot(px - 44, py - 20) - 12;
		double jaw = std::hypot(px - 50, py - 14) - 6;
		// The larger of a distance and a negated one cuts the second shape out of the first: the
		// jaw is taken from the joined handle and head.
		double d = std::fmax(std::fmin(handle, head), -jaw);
		return ink(cover(d));
	}), "tools.png");

	// Menu pictures: simple ink drawings on transparent ground.
	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		// Starts far outside everything, so that the first fmin takes the first shape's distance.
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
			// Strokes and beads have different radii, so each is subtracted before joining and
			// cover takes the result as it is. The loop starts at 1, so the chain's first end has
			// no bead.
			d = std::fmin(d, segment(px, py, prevx, prevy, ax, ay) - 4);
			d = std::fmin(d, std::hypot(px - ax, py - ay) - 9);
			prevx = ax;
			prevy = ay;
		}
		return ink(cover(d));
	}), "model.png");

	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		// One full period spans the 200 pixels from x = 30 to 230. The distance is measured
		// straight up and down, so the band looks thinner where the wave is steep.
		double wave = py - (128 + 50 * std::sin((px - 30) / 200 * 2 * M_PI));
		double band = std::fabs(wave) - 14;
		double inside = (px > 30 && px < 230) ? -1 : 1;
		// The clip term is -1000 inside the x range, where the band wins, and 1000 outside it,
		// where nothing is covered; the ends are cut sharply.
		return ink(cover(std::fmax(band, inside * 1e3)));
	}), "cartoon.png");

	save(paint(256, 256, true, [](double x, double y) {
		double px = x * 256, py = y * 256;
		double d = 1e9;
		for (int k = 0; k < 5; k++)
		{
			// The remainder scatters the bar heights without random numbers: for k = 0 to 4 it is
			// 0, 37, 74, 111 and 28, putting the tops at 170, 133, 96, 59 and 142.
			double top = 200 - (k * 37 % 120) - 30;
			double bx = 50 + k * 36;
			double qx = std::fmax(std::fabs(px - bx) - 12, 0);
			// The bar's centre lies midway between its top and y = 200; a top of 170 gives a
			// centre of 185 and a half height of 15.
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
			// Nine dots stand 40 degrees apart on the same radius of 80 as the ring, so the line
			// passes through their centres.
			double a = k * 2 * M_PI / 9;
			double cx = 128 + 80 * std::cos(a), cy = 128 + 80 * std::sin(a);
			d = std::fmin(d, std::hypot(px - cx, py - cy) - 14);
		}
		return ink(cover(d));
	}), "kelvo.png");

	// Entity hub pictures.
	auto drawing = [](std::function<double(double, double)> distance) {
		// Wraps a distance function in pixels of a 256 by 256 picture into a shader. The functions
		// given to it subtract their own stroke widths, and the wrapper must not be used with
		// another picture size.
		return [distance](double x, double y) {
			return ink(cover(distance(x * 256, y * 256)));
		};
	};
	save(paint(256, 256, true, drawing([](double px, double py) {
		double d = 1e9;
		for (int k = 0; k < 6; k++)
		{
			double cx = 38 + k * 36;
			// A box reaches 12 + 2 + 3 = 17 pixels from its centre, and the centres are 36 apart,
			// which leaves 2 pixels between neighbours.
			double qx = std::fmax(std::fabs(px - cx) - 12, 0);
			double qy = std::fmax(std::fabs(py - 128) - 20, 0);
			d = std::fmin(d, std::fabs(std::hypot(qx, qy) - 2) - 3);
		}
		return d;
	})), "sequence.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		// The corner of the two axes is at the lower left, since y = 220 is near the bottom of the
		// picture.
		double d = std::fmin(segment(px, py, 40, 220, 230, 220) - 3,
		                     segment(px, py, 40, 220, 40, 30) - 3);
		const double pts[][2] = {{80, 170}, {100, 150}, {120, 160}, {150, 110},
		                         {170, 90}, {190, 100}, {110, 120}, {200, 60}};
		for (const auto &p : pts)
		{
			d = std::fmin(d, std::hypot(px - p[0], py - p[1]) - 9);
		}
		return d;
	})), "confspace.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double ring = std::fabs(std::hypot(px - 110, py - 110) - 60) - 8;
		// The handle starts about 64 pixels from the ring's centre, within the ring's own band of
		// 52 to 68, so the two join without a gap.
		return std::fmin(ring, segment(px, py, 155, 155, 215, 215) - 12);
	})), "search.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double d = 1e9;
		for (int k = 0; k < 7; k++)
		{
			double cx = 50 + k * 26;
			double wave = px - (cx + 8 * std::sin(py / 14));
			// The larger distance keeps the strand only where both hold: within 7 pixels of the
			// wave and between y = 38 and 218.
			d = std::fmin(d, std::fmax(std::fabs(wave) - 7,
			                           std::fabs(py - 128) - 90));
		}
		return d;
	})), "us28.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double dx = (px - 128) / 100, dy = (py - 128) / 55;
		// Scaling by 55 gives pixels exactly only at the top and bottom of the ellipse. At the
		// sides, where the half axis is 100, the half width of 4 stretches to about 7.
		double outline = std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * 55 - 4;
		return std::fmin(outline, std::hypot(px - 128, py - 128) - 26);
	})), "eye.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double d = 1e9;
		for (int k = 0; k < 6; k++)
		{
			// Corners begin at angle 0, so the top is a flat side at y = 150 - 60 * sin(60
			// degrees), about 98. The stroke below starts at y = 90, near enough for the two half
			// widths of 5 to meet.
			double a0 = k * M_PI / 3, a1 = (k + 1) * M_PI / 3;
			d = std::fmin(d, segment(px, py, 128 + 60 * std::cos(a0),
			                         150 + 60 * std::sin(a0),
			                         128 + 60 * std::cos(a1),
			                         150 + 60 * std::sin(a1)) - 5);
		}
		return std::fmin(d, segment(px, py, 128, 90, 128, 30) - 5);
	})), "phenylalanine.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double d = 1e9;
		const double xs[] = {30, 100, 160, 226};
		for (int k = 0; k < 3; k++)
		{
			// Swaps the ends of every second panel: the first edge runs from 50 to 70 and the next
			// from 70 back to 50, so neighbouring panels meet at their shared upright.
			double yo = (k % 2) ? 20 : 0;
			d = std::fmin(d, segment(px, py, xs[k], 50 + yo, xs[k + 1], 70 - yo) - 4);
			d = std::fmin(d, segment(px, py, xs[k], 210 + yo, xs[k + 1], 230 - yo) - 4);
		}
		for (double x : xs)
		{
			d = std::fmin(d, segment(px, py, x, 50, x, 230) - 3);
		}
		return std::fmin(d, segment(px, py, 60, 180, 190, 100) - 6);
	})), "map.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double dx = (px - 128) / 90, dy = (py - 140) / 55;
		double body = std::fabs(std::sqrt(dx * dx + dy * dy) - 1) * 55 - 4;
		// Stripes are 12 pixels wide and 40 apart; 300 leaves 20 when divided by 40, which centres
		// them on multiples of 40. The second term keeps them inside the ellipse.
		double stripes = std::fmax(std::fabs(std::fmod(px + 300, 40) - 20) - 6,
		                           std::sqrt(dx * dx + dy * dy) * 55 - 55);
		double wing = std::fabs(std::hypot(px - 128, py - 70) - 30) - 4;
		return std::fmin(std::fmin(body, stripes), wing);
	})), "bee.png");
	save(paint(256, 256, true, drawing([](double px, double py) {
		double walls = std::fmin(segment(px, py, 95, 60, 105, 190) - 4,
		                         segment(px, py, 161, 60, 151, 190) - 4);
		double tip = std::fmin(segment(px, py, 105, 190, 128, 230) - 4,
		                       segment(px, py, 151, 190, 128, 230) - 4);
		// The cap ends at y = 60, where the walls begin. The larger of the two offsets gives it
		// square corners.
		double cap = std::fmax(std::fabs(px - 128) - 44, std::fabs(py - 48) - 12);
		return std::fmin(std::fmin(walls, tip), cap);
	})), "tube_1.5ml.png");
	// A broad arrow pointing down, for turning pages (turned a quarter
	// either way it points back or forward).
	save(paint(128, 128, true, [](double x, double y) {
		// Flipping y lets the arrow be written with its tip at 16 and puts that tip near the
		// bottom of the picture.
		double px = x * 128, py = (1 - y) * 128;
		double d = std::fmin(segment(px, py, 64, 16, 16, 64),
		                     segment(px, py, 64, 16, 112, 64));
		d = std::fmin(d, segment(px, py, 64, 20, 64, 112));
		return ink(cover(d - 10));
	}), "big_button.png");
	// Kelvo-space point icons, eight side by side: filled circle, filled
	// star, filled triangle, cross, point in a circle, star, triangle and
	// asterisk. White takes the point's colour; the rim stays dark.
	save(paint(512, 64, true, [](double x, double y) {
		int icon = std::min(7, (int)(x * 8));
		// Coordinates are taken from the centre of the icon's own cell: column 150 falls in icon 2
		// and gives px = 150.5 - 128 - 32 = -9.5.
		double px = x * 512 - icon * 64 - 32, py = y * 64 - 32;
		double r = std::hypot(px, py), a = std::atan2(py, px);
		auto star = [&](double outer) {
			// The absolute value repeats every 72 degrees, giving five points. For an outer radius
			// of 28 the edge swings between about 17 and 28; it is a radial measure and not a true
			// distance.
			double k = std::cos(2.5 * a);
			return r - outer * (0.62 + 0.38 * std::fabs(k));
		};
		auto triangle = [&](double size) {
			// The largest of three half-plane distances keeps the region inside all three sides.
			// Their directions are 120 degrees apart, and a size of 36 puts each side 18 pixels
			// from the centre.
			double d = -py - size / 2;
			d = std::fmax(d, py * 0.5 + px * 0.866 - size / 2);
			d = std::fmax(d, py * 0.5 - px * 0.866 - size / 2);
			return d;
		};
		auto lines = [&](int n) {
			double d = 1e9;
			for (int k = 0; k < n; k++)
			{
				// The comparison counts as 1 for two lines and turns them by 45 degrees into a
				// diagonal cross; three lines stay at 0, 60 and 120 degrees.
				double t = k * M_PI / n + M_PI / 4 * (n == 2);
				double ex = 24 * std::cos(t), ey = 24 * std::sin(t);
				d = std::fmin(d, segment(px, py, -ex, -ey, ex, ey));
			}
			return d - 4;
		};
		double shape = 0;
		bool filled = icon < 3;
		switch (icon)
		{
		case 0: shape = r - 24; break;
		case 1: shape = star(28); break;
		case 2: shape = triangle(36); break;
		case 3: shape = lines(2); break;
		case 4: shape = std::fmin(std::fabs(r - 22) - 3, r - 6); break;
		case 5: shape = std::fabs(star(28)) - 3; break;
		case 6: shape = std::fabs(triangle(36)) - 3; break;
		default: shape = lines(3); break;
		}
		double in = cover(shape);
		// Only the first three icons get the dark rim, a band reaching 2 pixels to either side of
		// the edge.
		double rim = filled ? cover(std::fabs(shape) - 2) : 0;
		double v = 1 - rim;
		// The larger alpha is used so that the half of the rim lying outside the fill still shows.
		return Rgba{v, v, v, in > rim ? in : rim};
	}), "points.png");

	// An axis arrow along the strip, its head at the far end.
	save(paint(64, 256, true, [](double x, double y) {
		double px = x * 64, py = y * 256;
		double d = std::fabs(px - 32) - 6;
		if (py > 200)
		{
			// The head's half width falls from 28 at y = 200 to 0 at y = 256, against 6 for the
			// shaft.
			d = std::fabs(px - 32) - (256 - py) * 0.5;
		}
		return Rgba{0.1, 0.1, 0.1, cover(d)};
	}), "axis.png");

	// Buttons of the Kelvo space: a palette, three axes and a map.
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double d = std::fabs(std::hypot(px - 64, py - 64) - 48) - 5;
		for (int k = 0; k < 4; k++)
		{
			// Steps of 72 degrees would make five places, but only four are filled, which leaves a
			// wider gap on one side.
			double a = k * M_PI / 2.5 + 0.6;
			d = std::fmin(d, std::hypot(px - 64 - 26 * std::cos(a),
			                            py - 64 - 26 * std::sin(a)) - 10);
		}
		return ink(cover(d));
	}), "palette.png");

	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double d = std::fmin(segment(px, py, 30, 98, 110, 98),
		                     segment(px, py, 30, 98, 30, 18));
		d = std::fmin(d, segment(px, py, 30, 98, 80, 60));
		return ink(cover(d - 5));
	}), "axes.png");


	// File list icons: what a file holds.
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double r = std::hypot(px - 64, py - 64);
		double a = std::atan2(py - 64, px - 64);
		double ring = std::fabs(r - 40) - 7;
		// A gap in the ring where the arrow head sits.
		if (a > -0.9 && a < 0.2)
		{
			ring = 1e9;
		}
		// The head is widest at its upper edge, y = 58, and narrows to a point near y = 76, so it
		// points down.
		double head = std::fmax(std::fabs(px - 100) + (py - 60) * 0.9 - 14,
		                        -(py - 60) - 2);
		return ink(cover(std::fmin(ring, head)));
	}), "refresh.png");
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double d = 1e9;
		// The first four corners form one square and the last four the same square moved by (20,
		// -20). The edge table lists each square's sides and then joins corner i to corner i + 4,
		// so the order of the points matters.
		const double pts[][2] = {{24, 44}, {84, 44}, {24, 104}, {84, 104},
		                         {44, 24}, {104, 24}, {44, 84}, {104, 84}};
		const int edges[][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6},
		                        {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
		for (const auto &e : edges)
		{
			d = std::fmin(d, segment(px, py, pts[e[0]][0], pts[e[0]][1],
			                         pts[e[1]][0], pts[e[1]][1]) - 3);
		}
		return ink(cover(d));
	}), "unit_cell.png");
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double d = 1e9;
		for (int i = 0; i < 5; i++)
		{
			for (int j = 0; j < 5; j++)
			{
				double rx = 16 + i * 24, ry = 16 + j * 24;
				// A fixed formula varies the radius between 3 and 8, so the picture is the same on
				// each run; at a spacing of 24 the dots cannot touch.
				double size = 3 + 5 * std::fabs(std::sin(i * 1.7 + j * 2.3));
				d = std::fmin(d, std::hypot(px - rx, py - ry) - size);
			}
		}
		return ink(cover(d));
	}), "reflections.png");
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		const double pts[][2] = {{34, 84}, {64, 40}, {96, 84}};
		double d = std::fmin(segment(px, py, 34, 84, 64, 40) - 4,
		                     segment(px, py, 64, 40, 96, 84) - 4);
		for (const auto &p : pts)
		{
			d = std::fmin(d, std::hypot(px - p[0], py - p[1]) - 14);
		}
		return ink(cover(d));
	}), "some_atoms.png");
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double r = std::hypot(px - 64, py - 100);
		// The second term drops everything below y = 100 and leaves the upper half of the ring,
		// standing on the base line.
		double arc = std::fmax(std::fabs(r - 52) - 4, py - 100);
		double base = segment(px, py, 8, 100, 120, 100) - 4;
		double hand = segment(px, py, 64, 100, 100, 60) - 3;
		return ink(cover(std::fmin(std::fmin(arc, base), hand)));
	}), "protractor.png");
	// A ruler lying aslant, its ticks along the lower edge.
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		// Along and across the ruler, which runs from lower left to upper right.
		double u = ((px - 64) + (64 - py)) / std::sqrt(2.0);
		// This is zero along the ruler's middle line and grows towards the lower right: the point
		// (96, 32) has u of about 45.3 and v = 0.
		double v = ((px - 64) - (64 - py)) / std::sqrt(2.0);
		double frame = std::fabs(std::fmax(std::fabs(u) - 56, std::fabs(v) - 16)) - 3;
		double ticks = 1e9;
		for (int k = -5; k <= 5; k++)
		{
			// Every fifth tick, at k = -5, 0 and 5, is 14 long and the others are 7. The ticks
			// start from the edge at v = 16 and reach inwards.
			double reach = (k % 5 == 0) ? 14 : 7;
			ticks = std::fmin(ticks, std::fmax(std::fabs(u - k * 9.5) - 1.5,
			                                   std::fabs(v - 16 + reach / 2) - reach / 2));
		}
		return ink(cover(std::fmin(frame, ticks)));
	}), "ruler.png");
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double d = 1e9;
		for (int k = 0; k < 4; k++)
		{
			double cy = 28 + k * 24;
			double wave = py - (cy + 10 * std::sin(px / 9));
			// The waves are cut off 50 pixels to either side of the middle, at x = 14 and 114.
			d = std::fmin(d, std::fmax(std::fabs(wave) - 5,
			                           std::fabs(px - 64) - 50));
		}
		return ink(cover(d));
	}), "protein.png");
	save(paint(128, 128, true, [](double x, double y) {
		double px = x * 128, py = y * 128;
		double frame = std::fabs(std::fmax(std::fabs(px - 64) - 48,
		                                   std::fabs(py - 64) - 40)) - 3;
		double rows = 1e9;
		for (int k = 0; k < 3; k++)
		{
			// Rows and column end on the centre line of the frame, at x = 16 and 112 and y = 24
			// and 104, so no gap shows at the joins.
			rows = std::fmin(rows, segment(px, py, 16, 48 + k * 16, 112,
			                               48 + k * 16) - 2);
		}
		double column = segment(px, py, 48, 24, 48, 104) - 2;
		return ink(cover(std::fmin(std::fmin(frame, rows), column)));
	}), "metadata.png");
	// The white background.
	save(paint(64, 64, false, [](double, double) {
		return Rgba{1, 1, 1, 1};
	}), "blank.png");

	std::printf("Pictures written to assets/images/\n");
	return 0;
}
