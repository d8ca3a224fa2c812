-- Registered users (buyers and sellers), their comment log, address records and the seller address book.

create sequence seq_users start with 20000;
create table users (
  userid numeric primary key default nextval('seq_users'),
  username varchar(64),
  password varchar(64),
  firstname varchar(50),
  lastname varchar(50),
  organization varchar(128),
  email varchar(128),
  email_user varchar(128),
  domainid numeric default 2,
  department varchar(64),
  accesstype varchar(32) default 'Buyer',
  active numeric default 1,
  userstatus numeric default 0,
  mailingaddress varchar(128),
  mailingaddress2 varchar(128),
  mailingcity varchar(50),
  mailingzipcode varchar(16),
  mailingstate varchar(50),
  mailingstatecode varchar(2),
  mailingcountry varchar(50),
  mailingphone varchar(32),
  mailingfax varchar(32),
  billingaddress varchar(128),
  billingaddress2 varchar(128),
  billingcity varchar(50),
  billingzipcode varchar(16),
  billingstate varchar(50),
  billingstatecode varchar(2),
  billingcountry varchar(50),
  billingphone varchar(32),
  billingfax varchar(32),
  taxid varchar(32),
  bankinfo varchar(256),
  dealerlicense varchar(32),
  dealerlicensestate varchar(2),
  dealerlicenseexpire timestamp(0),
  dealertype numeric,
  canbidpoolcars numeric default 1,
  adjusttocity numeric,
  sellertypeid numeric default 6,
  registration_fee numeric,
  registration_paid_date timestamp(0),
  registration_paid_thru_date timestamp(0),
  dsc_id numeric,
  sales_force_ready numeric default 0,
  datecreated timestamp(0) default localtimestamp(0),
  billing_address_id numeric,
  shipping_address_id numeric,
  title_address_id numeric,
  hb_buyer_fee_schedule numeric,
  lk_buyer_fee_schedule numeric,
  cw_buyer_fee_schedule numeric,
  deposit_paid_date timestamp(0),
  last_login_date timestamp(0)
);
create index users_domain on users (domainid);
create index users_username on users (upper(username));
create index users_organization on users (upper(organization));

-- EMAIL_USER mirrors EMAIL when it is not given separately: the users view and mail templates read EMAIL_USER.
create function users_email_user() returns trigger language plpgsql as $$
begin
  if new.email_user is null or (tg_op = 'UPDATE' and new.email is distinct from old.email and new.email_user is not distinct from old.email_user) then
    new.email_user := new.email;
  end if;
  return new;
end $$;
create trigger users_email_user before insert or update on users for each row execute function users_email_user();

create sequence seq_users_log;
create table users_log (
  id numeric primary key default nextval('seq_users_log'),
  userid numeric,
  usernameid numeric,
  added_date timestamp(0) default localtimestamp(0),
  username varchar(50),
  cmts varchar(512)
);
create index users_log_user on users_log (userid, added_date);
create trigger users_log_id before insert on users_log for each row execute function hb_assign_id('seq_users_log');

create sequence seq_cw_location_id start with 50000;
create table cw_location (
  id numeric primary key default nextval('seq_cw_location_id'),
  userid numeric,
  type varchar(8),
  name varchar(128),
  contactname varchar(64),
  address1 varchar(128),
  address2 varchar(128),
  city varchar(50),
  state varchar(50),
  zip varchar(16),
  country varchar(50),
  phone varchar(32),
  fax varchar(32),
  email varchar(128),
  active numeric default 1,
  fedex_account varchar(32),
  stripped_num varchar(32)
);
create index cw_location_user on cw_location (userid);

create sequence seq_useraddressbook;
create table useraddressbook (
  addressid numeric primary key default nextval('seq_useraddressbook'),
  userid numeric,
  organization varchar(128),
  contactname varchar(64),
  address1 varchar(128),
  address2 varchar(128),
  city varchar(50),
  state varchar(50),
  zip varchar(16),
  country varchar(50),
  phone varchar(32),
  fax varchar(32),
  email varchar(128),
  nickname varchar(64),
  creditcardtype varchar(16),
  creditcardnumber varchar(32),
  creditcardexpire varchar(16),
  billing numeric default 0
);
create index useraddressbook_user on useraddressbook (userid);
create trigger useraddressbook_id before insert on useraddressbook for each row
  execute function hb_fill_key('addressid', 'seq_useraddressbook');

-- Web-site passwords of registered users: the column shows a mask ("?" in front = blocked, as the users
-- list expects); the bcrypt hash lives in carrowen_auth where the client role cannot read it. Writing a new
-- text into PASSWORD sets a new password; adding or removing the leading "?" blocks or unblocks it.
create table carrowen_auth.web_credentials (
  userid numeric primary key,
  password_hash varchar(100) not null,
  changed_at timestamp(0) not null default localtimestamp(0)
);

create function carrowen_auth.users_password() returns trigger
language plpgsql security definer set search_path = pg_catalog, public as $$
declare
  v_mask constant text := '********';
  v_text text := new.password;
  v_blocked boolean := false;
begin
  if v_text is null or (tg_op = 'UPDATE' and v_text is not distinct from old.password) then
    return new;
  end if;
  if left(v_text, 1) = '?' then
    v_blocked := true;
    v_text := substr(v_text, 2);
  end if;
  if v_text <> v_mask and v_text <> '' then
    insert into carrowen_auth.web_credentials (userid, password_hash, changed_at)
      values (new.userid, crypt(v_text, gen_salt('bf', 6)), localtimestamp(0))
      on conflict (userid) do update set password_hash = excluded.password_hash, changed_at = excluded.changed_at;
  end if;
  new.password := case when v_blocked then '?' else '' end || v_mask;
  return new;
end $$;
create trigger users_password before insert or update of password on users for each row
  execute function carrowen_auth.users_password();

-- Checks a registered user's web-site password (owner connections only).
create function carrowen_auth.check_web_login(p_username text, p_password text) returns numeric
language sql stable set search_path = pg_catalog, public as $$
  select u.userid from carrowen.users u join carrowen_auth.web_credentials c on c.userid = u.userid
   where upper(u.username) = upper(p_username) and coalesce(u.active, 0) = 1 and left(u.password, 1) <> '?'
     and c.password_hash = crypt(p_password, c.password_hash)
$$;
