#ifndef KELVO_TORSION_REF_H
#define KELVO_TORSION_REF_H

#include <string>

class Parameter;

/** One named torsion of a residue: its atom names joined by "-" in
 *  canonical direction (the larger of the two directions, byte-wise), and
 *  the angles last stored for it. An empty description means no torsion.
 *  A plain value, copied freely; ordered by description alone. */
class TorsionRef
{
public:
	TorsionRef() = default;
	/** Named after the parameter's description; null gives the empty one. */
	explicit TorsionRef(Parameter *parameter);

	/** Rebuilds the reverse description and puts both in canonical
	 *  direction. */
	void organiseDescriptions();
	void housekeeping() { organiseDescriptions(); }

	const std::string &desc() const { return _desc; }
	const std::string &reverseDesc() const { return _reverse; }
	/** Sets the description in either direction (as read from a file). */
	void setDesc(const std::string &desc);

	float angle() const { return _angle; }
	void setAngle(float angle) { _angle = angle; }
	float secondAngle() const { return _secondAngle; }
	void setSecondAngle(float angle) { _secondAngle = angle; }
	Parameter *parameter() const { return _parameter; }

	/** Pieces of the description cut at "-"; empty counts as one. */
	int atomCount() const;
	std::string atomName(int i) const;
	bool coversMainChain() const;
	bool hasHydrogen() const;

	bool operator<(const TorsionRef &other) const { return _desc < other._desc; }
	/** Equal when the other's description is ours in either direction. */
	bool operator==(const TorsionRef &other) const;

private:
	std::string _desc;
	std::string _reverse;
	float _angle = 0;
	float _secondAngle = 0;
	Parameter *_parameter = nullptr;
};

/** The names joined by "-" read from the last to the first. */
std::string reverse_description(const std::string &desc);

#endif
