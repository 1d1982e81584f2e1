#pragma once

// The plan of a warp refinement: a flex score for every atom block of the
// chain, windows grown outward from the worst block not yet covered, a job
// per window, and jobs that connect a window to stretches covered before.
// Runs on the refinement's thread before its first job.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "motion/ParamSet.h"

class WarpControl;

struct FlexScore
{
	float score = 0;
	bool covered = false;
};

struct Between
{
	int start = 0;
	int end = 0;

	int width() const { return end - start; }
};

typedef std::map<int, FlexScore> FlexMap;

// Refines a joined stretch with parameter sets that grow layer by layer.
struct ConnectionTask
{
	WarpControl *control = nullptr;
	std::vector<ParamSet> sets;
	Between extent;

	void operator()() const;
};

FlexMap scanDiagonal(WarpControl *control, int width);
void averageNeighbours(FlexMap &flex);
bool any_uncovered(const FlexMap &flex);
void print_current(const FlexMap &flex);

int find_highest_uncovered_peak(const FlexMap &flex);
bool wind(const FlexMap &flex, int &position, int step);
bool expand_further(const FlexMap &flex, Between &window);
std::vector<Between> find_next_expansion(const FlexMap &flex);

void cover_inbetween(FlexMap &flex, const Between &window);
bool wind_run(const FlexMap &flex, int &position, const int &step);
void find_one_end_of_run(const FlexMap &flex, int &position, const int &step);
void find_ends_of_run(const FlexMap &flex, Between &window);
bool backs_onto_previous(const Between &window, const FlexMap &flex);
bool backs_onto_next(const Between &window, const FlexMap &flex);
void chop_to_fit(Between &window, const Between &bounds);

void add_job(std::vector<std::function<void()> > &jobs, std::function<void()> job,
             std::string label, int repeats, WarpControl *control = nullptr);
void convert_expansion_to_job(std::vector<std::function<void()> > &jobs, WarpControl *control,
                              FlexMap &flex, std::vector<Between> &expansions);
void add_alignment_job(std::vector<std::function<void()> > &jobs, WarpControl *control,
                       const FlexMap &flex, Between &window, const int &direction);
ConnectionTask task_for_smaller_param_range(WarpControl *control, const Between &range,
                                            const Between &extent);
