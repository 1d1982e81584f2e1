#pragma once

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/AlignmentTool.h"

// RMSD of one run of consecutive residues of a refined piece: heavy atoms,
// derived against deposited positions, in the piece's own frame.
struct WindowRmsd
{
	std::string chain;
	std::string first;
	std::string last;
	double rmsd = 0;
	bool tail = false;
};

inline bool is_protein_piece(AtomGroup &piece)
{
	int cas = 0;
	for (Atom *a : piece.atomVector())
	{
		cas += (a->atomName() == "CA" && a->elementSymbol() == "C");
	}
	return cas >= 2 && AlignmentTool::rebuildable(piece);
}

// Every run of `width` residues of the piece (the whole piece when it is
// shorter), then its last `tail` residues on their own.
inline std::vector<WindowRmsd> window_rmsds(AtomGroup &piece, int width = 10, int tail = 8)
{
	std::vector<ResidueId> order;
	std::map<std::pair<std::string, int>, std::vector<Atom *>> heavy;
	std::vector<std::vector<Atom *>> residues;
	std::string chain;
	for (Atom *a : piece.atomVector())
	{
		if (a->elementSymbol() == "H")
		{
			continue;
		}
		if (order.empty() || order.back() != a->residueId() || order.back().insert != a->residueId().insert)
		{
			order.push_back(a->residueId());
			residues.emplace_back();
		}
		residues.back().push_back(a);
		chain = a->chain();
	}
	auto rmsd_of = [&](size_t from, size_t to, bool isTail)
	{
		double sum = 0;
		int n = 0;
		for (size_t r = from; r < to; r++)
		{
			for (Atom *a : residues[r])
			{
				glm::vec3 d = a->derivedPosition() - a->initialPosition();
				sum += glm::dot(d, d);
				n++;
			}
		}
		WindowRmsd w;
		w.chain = chain;
		w.first = order[from].as_string();
		w.last = order[to - 1].as_string();
		w.rmsd = n > 0 ? std::sqrt(sum / n) : NAN;
		w.tail = isTail;
		return w;
	};
	std::vector<WindowRmsd> out;
	const size_t n = residues.size();
	const size_t w = std::min<size_t>(width, n);
	for (size_t i = 0; i + w <= n; i++)
	{
		out.push_back(rmsd_of(i, i + w, false));
	}
	out.push_back(rmsd_of(n - std::min<size_t>(tail, n), n, true));
	return out;
}

// The summary lines of a refinement's output: before, after, atom count.
struct SummaryLine
{
	float before = 0;
	float after = 0;
	size_t atoms = 0;
};

inline std::vector<SummaryLine> summary_lines(const std::string &out)
{
	static const std::regex line("Overall average distance after refinement: "
	                             "([-+0-9.eE]+) before to ([-+0-9.eE]+) Angstroms over "
	                             "([0-9]+) atoms\\.\n");
	std::vector<SummaryLine> found;
	for (auto it = std::sregex_iterator(out.begin(), out.end(), line);
	     it != std::sregex_iterator(); ++it)
	{
		found.push_back({std::stof((*it)[1]), std::stof((*it)[2]),
		                 static_cast<size_t>(std::stoul((*it)[3]))});
	}
	return found;
}
