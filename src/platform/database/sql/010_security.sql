-- Applications, application users, roles, access and security rows; credentials kept apart from them.

-- Users, roles and sub-roles share one increasing number space.
create sequence seq_app_ids start with 1000;
create sequence seq_apps start with 10;
create sequence seq_app_access start with 1;
create sequence seq_app_security start with 1;
create sequence seq_app_filters start with 1;

-- Fills a missing (NULL or 0) key from the sequence named by the trigger's argument.
create function hb_assign_id() returns trigger language plpgsql as $$
begin
  if new.id is null or new.id = 0 then
    new.id := nextval(tg_argv[0]::regclass);
  end if;
  return new;
end $$;

-- Same for a key column of another name: hb_fill_key('<column>', '<sequence>').
create function hb_fill_key() returns trigger language plpgsql as $$
declare
  v_key text := to_jsonb(new) ->> tg_argv[0];
begin
  if v_key is null or v_key = '0' then
    new := jsonb_populate_record(new, jsonb_build_object(tg_argv[0], nextval(tg_argv[1]::regclass)));
  end if;
  return new;
end $$;

create table apps (
  id bigint primary key,
  appname varchar(64) not null,
  description varchar(256),
  exename varchar(128)
);
create trigger apps_id before insert on apps for each row execute function hb_assign_id('seq_apps');

-- Password_HASH is what the administration grids show; it never holds the real hash (see carrowen_auth.credentials).
create table app_users (
  id bigint primary key,
  username varchar(64) not null,
  logindomain varchar(32) not null default 'MAIN',
  enabled numeric(1) default 1,
  cw_userid numeric,
  fullname varchar(128),
  email varchar(128),
  password_hash varchar(64),
  external numeric(1) default 0,
  restrictdomain numeric(1) default 0,
  restrictuser numeric(1) default 0
);
create unique index app_users_login on app_users (upper(logindomain), upper(username));
create trigger app_users_id before insert on app_users for each row execute function hb_assign_id('seq_app_ids');

create table app_roles (
  id bigint primary key,
  appid bigint,
  role varchar(64) not null,
  tabs varchar(1024),
  external numeric(1) default 0,
  description varchar(256)
);
create trigger app_roles_id before insert on app_roles for each row execute function hb_assign_id('seq_app_ids');

create table app_subroles (
  id bigint primary key,
  role varchar(64) not null,
  parent_role bigint,
  external numeric(1) default 0
);
create trigger app_subroles_id before insert on app_subroles for each row execute function hb_assign_id('seq_app_ids');

create table app_access (
  id bigint primary key,
  appid bigint,
  userid bigint,
  roleid bigint
);
create index app_access_user on app_access (userid);
create trigger app_access_id before insert on app_access for each row execute function hb_assign_id('seq_app_access');

-- The save script writes every row with ID 0, so the key is assigned here.
create table app_security (
  id bigint primary key,
  appid bigint,
  userid bigint,
  form varchar(64),
  control varchar(64),
  value numeric default 0,
  formmode numeric default 0
);
create index app_security_app on app_security (appid, userid);
create trigger app_security_id before insert on app_security for each row execute function hb_assign_id('seq_app_security');

create table app_filters (
  id bigint primary key,
  appname varchar(64),
  domainname varchar(32),
  username varchar(64)
);
create trigger app_filters_id before insert on app_filters for each row execute function hb_assign_id('seq_app_filters');

create table app_filters_ip (
  id bigint primary key,
  app_filters_id bigint,
  type varchar(8),
  value varchar(64),
  notes varchar(256)
);
create trigger app_filters_ip_id before insert on app_filters_ip for each row execute function hb_assign_id('seq_app_filters');

-- Roles of a user as text: "Role, Role" (with sub-roles as "Role->SubRole").
create function fn_get_user_roles(p_id numeric) returns text language sql stable as $$
  select string_agg(r, ', ' order by r) from (
    select r.role as r from app_access a join app_roles r on r.id = a.roleid where a.userid = p_id
    union all
    select p.role || '->' || s.role from app_access a join app_subroles s on s.id = a.roleid
      join app_roles p on p.id = s.parent_role where a.userid = p_id) x
$$;

-- Copies a role with its sub-roles and security rows; the copy gets the next (highest) ID.
create procedure copy_role(roleid numeric) language plpgsql as $$
declare
  v_new bigint := nextval('seq_app_ids');
  v_sub record;
  v_newsub bigint;
begin
  insert into app_roles (id, appid, role, tabs, external, description)
    select v_new, appid, substr('Copy of ' || role, 1, 64), tabs, external, description from app_roles where id = roleid;
  if not found then
    raise exception 'Role % does not exist', roleid;
  end if;
  insert into app_security (id, appid, userid, form, control, value, formmode)
    select 0, appid, v_new, form, control, value, formmode from app_security where userid = roleid;
  for v_sub in select * from app_subroles where parent_role = roleid order by id loop
    v_newsub := nextval('seq_app_ids');
    insert into app_subroles (id, role, parent_role, external) values (v_newsub, v_sub.role, v_new, v_sub.external);
    insert into app_security (id, appid, userid, form, control, value, formmode)
      select 0, appid, v_newsub, form, control, value, formmode from app_security where userid = v_sub.id;
  end loop;
end $$;

-- Deletes a role, its sub-roles, their security rows and the access rows that grant them.
create procedure delete_role(roleid numeric) language plpgsql as $$
begin
  delete from app_security where userid = roleid or userid in (select id from app_subroles where parent_role = roleid);
  delete from app_access where app_access.roleid = delete_role.roleid
     or app_access.roleid in (select id from app_subroles where parent_role = delete_role.roleid);
  delete from app_subroles where parent_role = roleid;
  delete from app_roles where id = roleid;
end $$;

-- Credentials: bcrypt hashes, reachable by the owner role only (the client role has no access to this schema).
create table carrowen_auth.credentials (
  app_user_id bigint primary key,
  password_hash varchar(100) not null,
  changed_at timestamp(0) not null default localtimestamp(0)
);

create function carrowen_auth.set_password(p_user_id bigint, p_password text) returns void
language plpgsql set search_path = pg_catalog, public as $$
begin
  if p_password is null or length(p_password) = 0 then
    raise exception 'The password must not be empty';
  end if;
  insert into carrowen_auth.credentials (app_user_id, password_hash, changed_at)
    values (p_user_id, crypt(p_password, gen_salt('bf', 8)), localtimestamp(0))
    on conflict (app_user_id) do update set password_hash = excluded.password_hash, changed_at = excluded.changed_at;
  update carrowen.app_users set password_hash = 'bcrypt ' || to_char(localtimestamp(0), 'YYYY-MM-DD') where id = p_user_id;
end $$;

-- The ID of the enabled application user with these credentials, or NULL.
create function carrowen_auth.check_login(p_domain text, p_user text, p_password text) returns bigint
language sql stable set search_path = pg_catalog, public as $$
  select u.id from carrowen.app_users u join carrowen_auth.credentials c on c.app_user_id = u.id
   where upper(u.logindomain) = upper(p_domain) and upper(u.username) = upper(p_user) and u.enabled = 1
     and c.password_hash = crypt(p_password, c.password_hash)
$$;
