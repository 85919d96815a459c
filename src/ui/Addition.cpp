/*
 * Builds WrongNibFormat's texts: what() is the exception name, a colon and the reason, and
 * reason() returns that same reason without the name.
 */
#include "ui/Addition.h"

namespace {

std::string wrongNibReason(const std::string& nibName, const std::string& className) {
    return "Nib for '" + nibName + "' must contain one TableViewCell, and its class must be '" +
           className + "'";
}

}  // namespace

WrongNibFormat::WrongNibFormat(const std::string& nibName, const std::string& className)
    : std::runtime_error(std::string(kName) + ": " + wrongNibReason(nibName, className)),
      reason_(wrongNibReason(nibName, className)) {}
