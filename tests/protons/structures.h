// Structures read for the proton-network tests: real deposits from
// tests/data and small ones written out for a test.
#ifndef KELVO_TESTS_PROTONS_STRUCTURES_H
#define KELVO_TESTS_PROTONS_STRUCTURES_H

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/files/File.h"
#include "protons/Network.h"
#include "protons/Probe.h"

#include <glm/glm.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

inline std::string protons_data(const std::string &name)
{
	return std::string(KELVO_TEST_DATA_DIR) + "/" + name;
}

inline std::string protons_scratch(const std::string &name)
{
	// The process id keeps test programs that run at the same time out of each other's files.
	// Within one process, a repeated name overwrites.
	std::filesystem::path dir = std::filesystem::temp_directory_path()
	                            / ("kelvo_protons_" + std::to_string(::getpid()));
	std::filesystem::create_directories(dir);
	return (dir / name).string();
}

/* A read structure: its file keeps the atoms. */
struct Read
{
	// Atoms are borrowed from the file, so a Read has to outlive any use of them.
	std::unique_ptr<File> file;
	AtomGroup &atoms() { return file->macroAtomGroup(); }
	Network::Cell cell() { return file->unitCell(); }
	std::string group() { return file->spaceGroupName(); }
};

inline Read read_structure(const std::string &path)
{
	Read r;
	r.file.reset(File::openUnknown(path));
	r.file->parse();
	return r;
}

/* Places atom d from c, b and a: bond length, angle at c, torsion a-b-c-d. */
inline glm::vec3 place(glm::vec3 a, glm::vec3 b, glm::vec3 c, float length,
                       float angle, float torsion)
{
	float th = angle * M_PI / 180, ph = torsion * M_PI / 180;
	glm::vec3 bc = glm::normalize(c - b);
	// The normal of the plane through a, b and c. The three must not lie on one line, or the cross
	// product is zero and normalizing it gives no usable direction.
	glm::vec3 n = glm::normalize(glm::cross(b - a, bc));
	glm::vec3 m = glm::cross(n, bc);
	// Torsion 0 puts d on the same side as a, and 180 on the opposite side. With a (0,1,0), b at
	// the origin, c (1,0,0), length 1, angle 90 and torsion 0, the result is (1,1,0).
	glm::vec3 d(-length * std::cos(th), length * std::sin(th) * std::cos(ph),
	            length * std::sin(th) * std::sin(ph));
	return c + d.x * bc + d.y * m + d.z * n;
}

inline std::string pdb_line(int serial, const std::string &name,
                            const std::string &res, char chain, int num,
                            glm::vec3 p, const std::string &el,
                            bool het = false)
{
	char line[100];
	// PDB names shorter than four characters start in the second column of their field, so "CA" is
	// written as " CA ".
	std::string padded = name.size() < 4 ? " " + name : name;
	// The format is read by column, so a coordinate wider than eight characters, such as
	// 10000.000, would push the later fields out of place.
	snprintf(line, sizeof(line),
	         "%-6s%5d %-4s %3s %c%4d    %8.3f%8.3f%8.3f  1.00 20.00          %2s",
	         het ? "HETATM" : "ATOM", serial, padded.c_str(), res.c_str(),
	         chain, num, p.x, p.y, p.z, el.c_str());
	return std::string(line) + "\n";
}

/* SER, ASP, LYS in an extended chain from ideal geometry, then two waters:
 * one on the serine's OG, one between the aspartate's oxygens. */
inline std::string tripeptide_atoms(char chain, int first, glm::vec3 shift,
                                    int &serial, bool waters)
{
	std::ostringstream ss;
	glm::vec3 n(0, 0, 0), ca(1.458f, 0, 0);
	// No earlier atom exists yet, so the point (0,1,0) stands in to fix the plane. Torsion 180
	// sends C to the side away from it.
	glm::vec3 c = place(glm::vec3(0, 1, 0), n, ca, 1.525f, 111, 180);
	glm::vec3 o_ser, od1, od2, cg_asp;
	const char *codes[] = {"SER", "ASP", "LYS"};
	for (int r = 0; r < 3; r++)
	{
		int num = first + r;
		std::string code = codes[r];
		// O takes torsion 0 about CA-C and the next N takes 180, so they leave C on opposite
		// sides.
		glm::vec3 o = place(n, ca, c, 1.231f, 120.5f, 0);
		// The sign of this torsion sets the handedness at CA.
		glm::vec3 cb = place(c, n, ca, 1.53f, 110.5f, -122.5f);
		glm::vec3 cg = place(n, ca, cb, 1.52f, 113, 180);
		// The shift is added on writing only, so the geometry is worked out in one frame. The
		// serial number belongs to the caller and runs on across several chains.
		auto put = [&](const std::string &name, glm::vec3 p,
		               const std::string &el)
		{
			ss << pdb_line(serial++, name, code, chain, num, p + shift, el);
		};
		put("N", n, "N");
		put("CA", ca, "C");
		put("C", c, "C");
		put("O", o, "O");
		put("CB", cb, "C");
		if (code == "SER")
		{
			glm::vec3 og = place(n, ca, cb, 1.417f, 111, 180);
			put("OG", og, "O");
			o_ser = og;
		}
		else if (code == "ASP")
		{
			put("CG", cg, "C");
			od1 = place(ca, cb, cg, 1.25f, 118.4f, 0);
			put("OD1", od1, "O");
			// Half a turn from OD1, in the same plane, which makes the pair symmetric about the
			// line from CB through CG.
			od2 = place(ca, cb, cg, 1.25f, 118.4f, 180);
			put("OD2", od2, "O");
			cg_asp = cg;
		}
		else
		{
			put("CG", cg, "C");
			glm::vec3 cd = place(ca, cb, cg, 1.52f, 111, 180);
			put("CD", cd, "C");
			glm::vec3 ce = place(cb, cg, cd, 1.52f, 111, 180);
			put("CE", ce, "C");
			put("NZ", place(cg, cd, ce, 1.49f, 111, 180), "N");
		}
		// Torsions of 180 for the next N, CA and C keep the backbone fully extended.
		glm::vec3 nn = place(n, ca, c, 1.33f, 116, 180);
		glm::vec3 nca = place(ca, c, nn, 1.458f, 122, 180);
		glm::vec3 nc = place(c, nn, nca, 1.525f, 111, 180);
		// The next residue is built on these three atoms; the last pass computes them without
		// writing them.
		n = nn; ca = nca; c = nc;
	}
	if (waters)
	{
		glm::vec3 w1 = o_ser + glm::vec3(0, 0, 2.8f);
		// between the two carboxyl oxygens, 2.8 Å from each
		glm::vec3 mid = (od1 + od2) * 0.5f;
		// The water, the midpoint and one oxygen form a right triangle. Half the O-O distance is
		// about 1.10, so the water sits sqrt(7.84 - 1.21), about 2.57, beyond the midpoint, on the
		// side away from CG.
		float half = glm::length(od1 - od2) / 2;
		glm::vec3 w2 = mid + std::sqrt(2.8f * 2.8f - half * half) *
		                     glm::normalize(mid - cg_asp);
		// Waters are numbered from first + 100, clear of the three residues: with first = 1 they
		// are 101 and 102.
		ss << pdb_line(serial++, "O", "HOH", chain, first + 100, w1 + shift,
		               "O", true);
		ss << pdb_line(serial++, "O", "HOH", chain, first + 101, w2 + shift,
		               "O", true);
	}
	return ss.str();
}

inline std::string write_structure(const std::string &name,
                                   const std::string &cryst,
                                   const std::string &atoms)
{
	std::string path = protons_scratch(name);
	std::ofstream out(path);
	out << cryst << atoms << "END\n";
	// The stream closes as the function returns, so the text is on disk before the caller opens
	// the path.
	return path;
}

inline std::string cryst1(const std::string &group, float a, float b,
                          float c, float beta = 90)
{
	char line[100];
	// Alpha and gamma are fixed at 90, so the cell is at most monoclinic, with beta as the free
	// angle.
	snprintf(line, sizeof(line), "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %-11s%4d\n",
	         a, b, c, 90.f, beta, 90.f, group.c_str(), 1);
	return line;
}

/* Every value of the network, connector kinds in turn, in creation order,
 * then every probe's text and alpha. */
inline std::vector<std::string> network_state(Network &net)
{
	// One flat list of strings lets two states be compared with ==. Entries are told apart by
	// position, so the networks have to be built in the same order.
	std::vector<std::string> all;
	for (auto &c : net._atomConnectors) all.push_back(std::to_string(c->value()));
	for (auto &c : net._bondConnectors) all.push_back(std::to_string(c->value()));
	for (auto &c : net._hydrogenConnectors) all.push_back(std::to_string(c->value()));
	for (auto &c : net._countConnectors) all.push_back(std::to_string(c->value()));
	for (auto &p : net._atomProbes) all.push_back(p->display() + std::to_string(p->_alpha));
	for (auto &p : net._hydrogenProbes) all.push_back(p->display() + std::to_string(p->_alpha));
	for (auto &p : net._bondProbes) all.push_back(p->display() + std::to_string(p->_alpha));
	return all;
}

#endif
