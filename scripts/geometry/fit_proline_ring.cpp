// Fits the curve parameters of the proline ring template to deposited
// prolines: for each ring the template's table turns the ring's two
// controlling torsions (C-N-CA-C and CA-CB-CG-CD) into the curve's
// amplitude and phase; the curve is aligned on the ring as the ring
// programme aligns it and scored by its RMSD from the deposited ring atoms,
// its deviations from the target lengths, angles and ring torsions, and the
// C-CA-CB angle where the chain leaves it. Prints the fitted "params"
// object and the per-ring figures.
//
// Usage: fit_proline_ring <proline.json> <structure file>...
// A development tool: not run by the build or the tests.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include <gemmi/mmread.hpp>
#include <nlohmann/json.hpp>

#include "core/engine/Cyclic.h"
#include "core/engine/SpecialTable.h"
#include "core/utils/RunsEngine.h"
#include "core/utils/SimplexEngine.h"
#include "core/utils/matrix_functions.h"

namespace
{
const char *kRing[] = {"N", "CA", "CB", "CG", "CD"};

struct Proline
{
	std::string where;
	float phi = 0;
	float chi2 = 0;
	glm::vec3 ring[5];
	glm::vec3 prevC;
};

glm::vec3 to_glm(const gemmi::Position &p)
{
	return glm::vec3(p.x, p.y, p.z);
}

float torsion(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d)
{
	glm::vec3 p[] = {a, b, c, d};
	return static_cast<float>(measure_bond_torsion(p));
}

void read_prolines(const std::string &path, std::vector<Proline> &out)
{
	gemmi::Structure st = gemmi::read_structure_file(path);
	if (st.models.empty())
	{
		return;
	}
	for (gemmi::Chain &chain : st.models[0].chains)
	{
		for (size_t i = 1; i < chain.residues.size(); i++)
		{
			gemmi::Residue &res = chain.residues[i];
			gemmi::Residue &prev = chain.residues[i - 1];
			if (res.name != "PRO" || res.seqid.num.value != prev.seqid.num.value + 1)
			{
				continue;
			}
			auto find = [](gemmi::Residue &r, const char *name) -> const gemmi::Atom * {
				for (const gemmi::Atom &a : r.atoms)
				{
					if (a.name == name && (a.altloc == '\0' || a.altloc == 'A'))
					{
						return &a;
					}
				}
				return nullptr;
			};
			const gemmi::Atom *pc = find(prev, "C");
			const gemmi::Atom *c = find(res, "C");
			Proline p;
			bool complete = pc && c;
			for (int k = 0; k < 5 && complete; k++)
			{
				const gemmi::Atom *a = find(res, kRing[k]);
				complete = a != nullptr;
				if (a)
				{
					p.ring[k] = to_glm(a->pos);
				}
			}
			if (!complete || glm::length(to_glm(pc->pos) - p.ring[0]) > 1.5f)
			{
				continue;
			}
			p.where = path.substr(path.find_last_of('/') + 1) + " " + chain.name +
			          std::to_string(res.seqid.num.value);
			p.prevC = to_glm(pc->pos);
			p.phi = torsion(to_glm(pc->pos), p.ring[0], p.ring[1], to_glm(c->pos));
			p.chi2 = torsion(p.ring[1], p.ring[2], p.ring[3], p.ring[4]);
			out.push_back(p);
		}
	}
}

struct Fit : RunsEngine
{
	Cyclic templ;
	std::vector<Proline> rings;
	std::vector<float> start;
	std::map<int, float> results;
	int ticket = 0;
	SpecialTable table;
	float torsionWeight = 1;
	float angleWeight = 4;
	float lengthWeight = 25;
	// Target angle C-CA-CB, where the chain leaves the ring at CA.
	float exitAngle = 110.1f;
	// Ideal N-CA-C angle.
	float exitBend = 111.8f;

	int parameterCount() override { return static_cast<int>(start.size()); }

	Cyclic::Parameters paramsOf(const std::vector<float> &v) const
	{
		Cyclic::Parameters p;
		p.radius = v[0];
		p.zAmplitude = v[1];
		p.offset = v[2];
		p.nudges.assign(v.begin() + 3, v.end());
		return p;
	}

	struct Figures
	{
		float rmsd = 0;
		float worstLength = 0;
		float worstAngle = 0;
		float cdN = 0;
		float worstTorsion = 0;
		float exitError = 0;
	};

	Figures score(Cyclic &c, const Proline &p, double *total)
	{
		float amp = 0, off = 0;
		table.toAmpOffset(p.phi, p.chi2, &amp, &off);
		c.amplitude = amp;
		c.phaseOffset = off;
		c.updateCurve();
		// Aligned as the ring programme aligns it: N on N, the direction to
		// CA exact, the turn about it bringing CD closest to its direction.
		glm::vec3 m0 = glm::normalize(c.atomPos(1) - c.atomPos(0));
		glm::vec3 m1 = glm::normalize(c.atomPos(4) - c.atomPos(0));
		glm::vec3 t0 = glm::normalize(p.ring[1] - p.ring[0]);
		glm::vec3 t1 = glm::normalize(p.ring[4] - p.ring[0]);
		glm::vec3 axis = glm::cross(m0, t0);
		glm::mat3 r1(1.f);
		if (glm::length(axis) > 1e-6f)
		{
			r1 = unit_vec_rotation(glm::normalize(axis),
			                       std::acos(std::max(-1.f, std::min(1.f, glm::dot(m0, t0)))));
		}
		glm::mat3 r2 = closest_rot_mat(r1 * m1, t1, t0, nullptr, false);
		glm::vec3 placed[5];
		for (int k = 0; k < 5; k++)
		{
			placed[k] = p.ring[0] + r2 * r1 * (c.atomPos(k) - c.atomPos(0));
		}
		double sq = 0;
		for (int k = 0; k < 5; k++)
		{
			glm::vec3 d = placed[k] - p.ring[k];
			sq += glm::dot(d, d);
		}
		Figures f;
		f.rmsd = static_cast<float>(std::sqrt(sq / 5));
		std::vector<float> lengths = c.currentLengths();
		std::vector<float> angles = c.currentAngles();
		double sum = f.rmsd * f.rmsd;
		for (int k = 0; k < 5; k++)
		{
			float dl = lengths[k] - c.targetLengths[k];
			float da = (angles[k] - c.targetAngles[k]) * static_cast<float>(M_PI / 180);
			sum += lengthWeight * dl * dl + angleWeight * da * da;
			f.worstLength = std::max(f.worstLength, std::fabs(dl));
			f.worstAngle = std::max(f.worstAngle, std::fabs(angles[k] - c.targetAngles[k]));
		}
		f.cdN = lengths[4] - c.targetLengths[4];
		{
			// The chain leaves at CA: C from the deposited C(prev), N and
			// the placed CA, at the ring's phi and the ideal N-CA-C angle.
			glm::vec3 ca = placed[1];
			glm::vec3 z = glm::normalize(ca - p.ring[0]);
			glm::vec3 w = p.prevC - p.ring[0];
			glm::vec3 y = glm::normalize(w - glm::dot(w, z) * z);
			glm::vec3 x = glm::cross(y, z);
			const double bend = glm::radians(180.0 - exitBend);
			const double phi = glm::radians(static_cast<double>(p.phi));
			auto place = [&](float hand) {
				glm::vec3 dir = static_cast<float>(std::cos(bend)) * z +
				                static_cast<float>(std::sin(bend)) *
				                    (static_cast<float>(std::cos(phi)) * y +
				                     hand * static_cast<float>(std::sin(phi)) * x);
				return ca + dir;
			};
			glm::vec3 cPos = place(1);
			if (std::fabs(torsion(p.prevC, p.ring[0], ca, cPos) - p.phi) > 0.5f)
			{
				cPos = place(-1);
			}
			glm::vec3 cb = placed[2];
			float exit = glm::degrees(std::acos(glm::dot(glm::normalize(cPos - ca),
			                                                glm::normalize(cb - ca))));
			f.exitError = exit - exitAngle;
			float de = f.exitError * static_cast<float>(M_PI / 180);
			sum += angleWeight * de * de;
		}
		// Ring torsions, each about the bond from atom k+1 to k+2.
		for (int k = 0; k < 5; k++)
		{
			auto at = [&](int i) { return p.ring[(k + i) % 5]; };
			auto cu = [&](int i) { return placed[(k + i) % 5]; };
			float dt = torsion(cu(0), cu(1), cu(2), cu(3)) - torsion(at(0), at(1), at(2), at(3));
			f.worstTorsion = std::max(f.worstTorsion, std::fabs(dt));
			dt *= static_cast<float>(M_PI / 180);
			sum += torsionWeight * dt * dt;
		}
		*total += sum;
		return f;
	}

	double evaluate(const std::vector<float> &v)
	{
		Cyclic c = templ;
		c.params = paramsOf(v);
		double total = 0;
		for (const Proline &p : rings)
		{
			score(c, p, &total);
		}
		return total / rings.size();
	}

	int sendJob(const std::vector<float> &v) override
	{
		std::vector<float> full = start;
		for (size_t i = 0; i < v.size(); i++)
		{
			full[i] += v[i];
		}
		results[++ticket] = static_cast<float>(evaluate(full));
		lastJob = full;
		return ticket;
	}

	float getResult(int *t) override
	{
		if (results.empty())
		{
			*t = -1;
			return FLT_MAX;
		}
		auto it = results.begin();
		*t = it->first;
		float s = it->second;
		results.erase(it);
		return s;
	}

	std::vector<float> lastJob;
};
}

int main(int argc, char **argv)
{
	if (argc < 3)
	{
		std::cerr << "Usage: fit_proline_ring <proline.json> <structure file>..." << std::endl;
		return 1;
	}
	std::ifstream in(argv[1]);
	nlohmann::json doc = nlohmann::json::parse(in);
	Fit fit;
	from_json(doc.at("ring").at("cyclic"), fit.templ);
	fit.templ.pointPerAtom = true;
	fit.templ.setup();
	for (int i = 2; i < argc; i++)
	{
		try
		{
			read_prolines(argv[i], fit.rings);
		}
		catch (const std::exception &err)
		{
			std::printf("skipped %s: %s\n", argv[i], err.what());
		}
	}
	std::printf("%zu prolines\n", fit.rings.size());

	const Cyclic::Parameters &p0 = fit.templ.params;
	fit.start = {p0.radius, p0.zAmplitude, p0.offset};
	for (int k = 0; k < 5; k++)
	{
		fit.start.push_back(k < static_cast<int>(p0.nudges.size()) ? p0.nudges[k] : 0.f);
	}
	std::printf("start score %.5f\n", fit.evaluate(fit.start));

	// Restarts from the best point, with the offset also tried half a turn
	// of phase away, since the table's phase is periodic.
	std::vector<float> best = fit.start;
	double bestScore = fit.evaluate(best);
	for (float shift : {0.f, 0.25f, 0.5f, 0.75f})
	{
		std::vector<float> trial = best;
		trial[2] += shift;
		for (int round = 0; round < 6; round++)
		{
			fit.start = trial;
			SimplexEngine simplex(&fit);
			simplex.setMaxJobs(4000);
			simplex.setStepSizes({0.05f, 0.05f, 0.05f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f});
			simplex.start();
			double s = fit.evaluate(fit.lastJob);
			trial = fit.lastJob;
			if (s < bestScore)
			{
				bestScore = s;
				best = trial;
			}
		}
	}

	Cyclic c = fit.templ;
	c.params = fit.paramsOf(best);
	double total = 0;
	float worstCdN = 0, worstRmsd = 0;
	for (const Proline &p : fit.rings)
	{
		Fit::Figures f = fit.score(c, p, &total);
		std::printf("%-16s phi %7.1f chi2 %6.1f  RMSD %.3f  worst length %.3f  angle %.1f  "
		            "torsion %.1f  C-CA-CB %+.1f  CD-N %+.3f\n",
		            p.where.c_str(), p.phi, p.chi2, f.rmsd, f.worstLength, f.worstAngle,
		            f.worstTorsion, f.exitError, f.cdN);
		worstCdN = std::max(worstCdN, std::fabs(f.cdN));
		worstRmsd = std::max(worstRmsd, f.rmsd);
	}
	std::printf("score %.5f, worst CD-N %.3f A, worst RMSD %.3f A\n", bestScore, worstCdN, worstRmsd);
	nlohmann::json params = {{"radius", best[0]},
	                         {"z_amplitude", best[1]},
	                         {"offset", best[2]},
	                         {"nudges", std::vector<float>(best.begin() + 3, best.end())}};
	std::printf("\"params\": %s\n", params.dump().c_str());
	return 0;
}
