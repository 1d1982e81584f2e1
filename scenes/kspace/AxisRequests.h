// The entries a data kind adds to the menu of a clicked axis arrow, and
// the requests it answers: exploring a torsion or positional axis and
// finding a route towards the axis's target. Each space item's data set
// holds the pair made for its kind (installed by prepareCopy). The
// requests run on the main thread, from the arrow's menu.
#ifndef KELVO_SCENES_KSPACE_AXISREQUESTS_H
#define KELVO_SCENES_KSPACE_AXISREQUESTS_H

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/data/Angular.h"
#include "core/data/Posular.h"

class Axes;
class BFactorData;
class ClusterSVD;
class Menu;
class PathData;
class PositionData;
class TorsionData;

typedef std::function<void(Axes *, Menu *)> AxisMenuHook;
typedef std::function<void(Axes *, const std::string &)> AxisRequestHook;

AxisMenuHook editMenu(PositionData *data);
AxisMenuHook editMenu(TorsionData *data);
AxisMenuHook editMenu(BFactorData *data);
AxisMenuHook editMenu(PathData *data);
AxisRequestHook doRequest(PositionData *data);
AxisRequestHook doRequest(TorsionData *data);
AxisRequestHook doRequest(BFactorData *data);
AxisRequestHook doRequest(PathData *data);

// The change of every column of the data set that one unit along d of the
// displayed space stands for: Σ over the three displayed axes k of d[k]
// times the data set's weighted differences along axis k.
template <class V, class C, class D>
std::vector<V> vectorFrom(glm::vec3 d, C *cluster, D *data);

extern template std::vector<Posular>
vectorFrom<Posular, ClusterSVD, PositionData>(glm::vec3, ClusterSVD *,
                                              PositionData *);
extern template std::vector<Angular>
vectorFrom<Angular, ClusterSVD, TorsionData>(glm::vec3, ClusterSVD *,
                                             TorsionData *);

// What the requests do, apart from the hooks that call them.
void exploreTorsionAxis(Axes *axes, TorsionData *data);
void explorePositionAxis(Axes *axes, PositionData *data);
void routeFromAxis(Axes *axes, TorsionData *data);

#endif
