// The error a control raises for an operation it cannot do; the message
// says which.
#pragma once

#include <stdexcept>

class EInvalidOperation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
