// The reader of VisorSantander: Santander confirming files (norm
// "Confirming Santander", 577-character records). A logical file is one
// header ("1"), one or more payments ("2") and one totals record ("3").
//
// Lists of the main dialog:
//   1038 header, one row from the "1" record; no red cells.
//   1045 payments, one row per "2" record in file order. Red: the IBAN (8)
//        when it is given and not valid, the document type (9) when neither
//        "F" nor "A", the amount (10) when it is not numeric (then shown as
//        it stands and left out of the sum).
//   1019 totals, one row from the "3" record. Red: the number of payments
//        (0) and the total (1) when they disagree with the payments read.
// Checks without a red cell: the supplier identifier type ("0", "1") and
// the person type ("F", "J"). An "F" document adds its amount, an "A"
// subtracts it.
//
// Detail: MuestraDetallePago gives the four lists of the payment detail
// dialog ("Detalle del pago: " and the row's supplier code), one row each
// from one "2" record: 1046 supplier (red: identifier type 1, person type
// 3), 1047 address, 1048 payment (red: IBAN 3, document type 5), 1049
// dates and references.
#pragma once

#include <string>

#include "formats/lectores/Lector.h"

class CRegistrosVisorSantander : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaPagos = 1045;
  static constexpr int kListaTotales = 1019;
  // The lists of the payment detail dialog.
  static constexpr int kDetalleProveedor = 1046;
  static constexpr int kDetalleDomicilio = 1047;
  static constexpr int kDetallePago = 1048;
  static constexpr int kDetalleFechas = 1049;

  CRegistrosVisorSantander();

  // Payment `r` (row of the payments list) of logical file `i`, for the
  // payment detail dialog; no error lines. Nothing when there is no such
  // payment.
  qz::lectores::Vista MuestraDetallePago(const std::string& ruta, int i, int r);

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
