#ifndef KELVO_HNET_ALIGN_H
#define KELVO_HNET_ALIGN_H

#include <glm/glm.hpp>
#include <vector>

namespace hnet
{

/** Ideal positions around a centre, `length` away, of the direction
 *  template of the code (2 linear, 3 trigonal, 4 tetrahedral, 14 methyl:
 *  a reference direction then four tetrahedral ones), turned so that its
 *  first directions point at the neighbours as closely as a least-squares
 *  fit allows. No template for any other code: nothing. */
std::vector<glm::vec3> align(int code, glm::vec3 const &centre,
                             std::vector<glm::vec3> const &neighbours,
                             float length);

}

#endif
