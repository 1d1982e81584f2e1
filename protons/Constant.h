/*
 * Pins one connector to a fixed set of values. The constructor hooks check() and forget() into the
 * connector and applies the set with its own address as context; on failure it removes both hooks
 * and throws.
 */
#ifndef KELVO_HNET_CONSTANT_H
#define KELVO_HNET_CONSTANT_H

#include "protons/Connector.h"
#include "protons/first_check.h"

#include <stdexcept>

namespace hnet
{

/** Fixes a connector within a constant set. Lives as long as the network;
 *  never copied, since its connector calls it by address. */
template <class C, class V>
class Constant
{
public:
	Constant(C *connector, V const &value)
	: _connector(connector), _value(value)
	{
		_connector->_checks.push_back([this](void *ctx) { return check(ctx); });
		_connector->_forgetCallbacks.push_back([this](void *ctx)
		                                       { forget(ctx); });

		auto withdraw = [this]() { _connector->pop_last_check(this); };
		if (!first_check([this]() { return check(this); }, withdraw))
		{
			withdraw();
			throw std::runtime_error("New constraint immediately failed "
			                         "validation check");
		}
	}

	Constant(Constant const &) = delete;
	Constant &operator=(Constant const &) = delete;

	/* Tests the overlap before filing, so a contradiction adds no assertion of its own. With a
	   connector at 6 and a constant of 3 the overlap is 2, and filing 3 narrows the connector to
	   2. */
	bool check(void *context)
	{
		if ((_connector->value() & _value) == 0)
		{
			return false;
		}

		return _connector->assign_value(_value, this, context);
	}

	V const &value() const
	{
		return _value;
	}
private:
	void forget(void *context)
	{
		/* The recursion ends because the connector erases before it calls back, so this second
		   call finds nothing left. */
		_connector->forget(context);
	}

	C *_connector;
	V _value;
};

}

#endif
