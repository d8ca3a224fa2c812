-- Invoice numbers of the accounting export (one number per accounting row read; gaps are normal).
create sequence seq_qb_invoice start with 10001;
