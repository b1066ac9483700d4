#include "Errors.h"

namespace {
const char *messageFor(FloatError::Kind kind) {
    switch (kind) {
    case FloatError::Kind::DivisionByZero:
        return "Division par zéro";
    case FloatError::Kind::Invalid:
        return "Opération en virgule flottante incorrecte";
    case FloatError::Kind::Overflow:
        break;
    }
    return "Dépassement de capacité en virgule flottante";
}
} // namespace

FloatError::FloatError(Kind kind) : std::runtime_error(messageFor(kind)), kind_(kind) {}

ConversionError::ConversionError(const std::string &text)
    : std::runtime_error("'" + text + "' n'est pas une valeur numérique correcte") {}
