#pragma once

class TScheduleReportRun;

// The one-line directory: a row of name, address, phone, fax, mobile and email per person.
void PrintAddressBookSimple(TScheduleReportRun& run);
// The household directory: one block per household (or per person without one) with its
// phone and address, then its adults and its children with their own numbers.
void PrintAddressBookFamily(TScheduleReportRun& run);
