#pragma once

namespace posbench::app {

// Lets assistive tools (screen readers, AT-SPI clients) see the credit line
// as what it acts as, a link: role Link, its text as its name, and a press
// action that activates it as a click does. Call it before the first
// CreditLineLabel is made: an object's accessible interface is made once.
void installCreditLineAccessibility();

}  // namespace posbench::app
